#pragma once
// Parts of the main-window frame both programs share: the top panel with program label,
// subtitle, logo, "Ende" and the button to the other program, the page control, the popup menu
// of the main window and the keyboard rules of the frame.
#include <QChar>
#include <QSize>
#include <QString>
#include <QStringList>
#include <Qt>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;

// Pages of the page control in their order.
QStringList AdminSeiten(); // "Versuchsparameter", "Kalibrierdaten ", ...
QStringList ClientSeiten(); // "V Parameter", "Prüfstandwerte", ...

// What a key does in the main window (the window sees keys before its controls).
struct TTastenEntscheid {
    bool schlucken = false; // the key is consumed
    int seite = -2; // page index to select; -1 = no page active; -2 = no page change
    QChar alt; // Alt+letter: the letter of the button to click (upper case)
};
TTastenEntscheid RahmenTasteEntscheiden(int key, Qt::KeyboardModifiers mods, bool admin);

// Top panel: objectName Panel_oben (admin) / Panel_Oben (client).
struct TObenPanel {
    QWidget *panel = nullptr;
    QLabel *progName0 = nullptr; // lab_ProgName0, caption set at activation
    QLabel *progName1 = nullptr; // lab_ProgName1
    QLabel *logo = nullptr; // imgLogo
    QPushButton *ende = nullptr; // "Ende"
    QPushButton *anderes = nullptr; // "Client" (admin) / "Admin" (client)
};
TObenPanel ObenPanelAufbauen(QWidget *parent, bool admin);

// Popup menu of the main window with its items in order (object names Men_/Menu_...).
QMenu *HauptPopupAufbauen(QWidget *parent, bool admin);

// The web address the logo and the start-up screen open.
QString FirmenAdresse();

// The size a main window opens with on a screen: the designed size and minimum, within the
// screen's available area less the window frame (`rahmen`: frame width and height together), so
// that no legend or table row is cut by the screen edge. A page whose content needs more than the
// window gives scrolls.
struct TFenstermasse {
    QSize groesse, minimum;
};
TFenstermasse FenstermasseFuer(QSize entwurf, QSize entwurfMinimum, QSize verfuegbar, QSize rahmen = QSize(0, 0));
