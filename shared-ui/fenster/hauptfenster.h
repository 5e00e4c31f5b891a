#pragma once
// The frame both main windows share: top panel, page control with the parameter editor on its
// first page, the popup menu, the keys of the frame, the window-creation steps ("Program init",
// "Load screensettings", "Create curves", "Open Database"), the first activation with its
// settings step, the limits form and the orderly close. The client variant adds its left panel
// with the run buttons, the page "Prüfstandwerte", its timers and the plant status file.
#include "einstellungen.h"
#include "fogrenzwerte.h"
#include "kelmstatus.h"
#include "rahmen.h"
#include "screenlayout.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class TDMVelka;
class TParamPanel;
class TPruefstandwerte;

class TVelkaHauptfenster : public QMainWindow
{
    Q_OBJECT
public:
    // admin: the evaluation program's frame; otherwise the bench program's.
    explicit TVelkaHauptfenster(bool admin, QWidget *parent = nullptr);
    ~TVelkaHauptfenster() override;

    bool istAdmin() const { return m_admin; }
    bool aktiviert() const { return m_aktiviert; }

    // Forms created after the data module, in the program's order (the limits form last).
    void setDatenmodul(TDMVelka *dm) { m_dm = dm; }
    TDMVelka *datenmodul() const { return m_dm; }
    void FormenErzeugen();

    // The first activation (runs once; a later activation of the admin only re-enables its
    // watchdog timer). Public so that tests and the start can run it without a window system.
    void FormActivate();

    // After the "1026" show request: the admin reloads a loaded test from the database without
    // changing the page (the admin window replaces it with its full reload).
    virtual void ShowRaiseErhalten();

    // Limits form: toggled by the popup item "Grenzwerte anzeigen".
    void ShowLimitsForm();

    TParamPanel *paramPanel() const { return m_panel; }
    QTabWidget *pageControl() const { return m_pages; }
    bool seiteAktiv() const; // false after a function key without a page (admin F8, F9)
    QMenu *mainPopup() const { return m_popup; }
    TFoGrenzwerte *grenzwerteForm() const { return m_grenzwerte; }
    TPruefstandwerte *pruefstandwerte() const { return m_pruefstand; } // client only
    QPushButton *button(const QString &name) const;
    const TObenPanel &obenPanel() const { return m_oben; }
    QTimer *timer(const QString &name) const;
    const TClientEinstellungen &clientEinstellungen() const { return m_clientEinst; }
    const TClientOptionen &clientOptionen() const { return m_clientOpt; }
    const TAdminEinstellungen &adminEinstellungen() const { return m_adminEinst; }
    std::array<int, 3> bauteile() const { return m_bauteile; }
    TKelmStatusDatei &kelm() { return m_kelm; }
    const QStringList &statuszeile() const { return m_statuszeile; }
    const TKaliEinstellungen &kaliEinstellungen() const { return m_kali; }

    // Plant situation for the status file ("Use_Kelm"), asked on every connection-timer tick; the
    // bench link installs it. Without it the plant counts as not connected.
    std::function<TKelmLage()> kelmLage;
    // States behind the check marks of the client's popup menu that other parts own (mail
    // sending, cooling-curve legend); unset = unchecked.
    std::function<bool()> mailsystemAktiv;
    std::function<bool()> akkLegendeSichtbar;

    // Paints the caption of "Versuchsparameter senden (P)" red (changed) or black (client).
    void setParameterGeaendert(bool geaendert);

signals:
    // The first activation has finished (controls enabled, the window's timers started); the
    // program starts what runs beside the window from here (the client's bench link).
    void ersteAktivierung();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // The checks of the close request; true when the window may close.
    virtual bool FormCloseQuery();

private:
    void FormCreate();
    void linksAufbauen(QWidget *parent);
    void adminSpeichern();
    void popupVerbinden();
    void ende();
    void seiteZeigen();
    bool tasteVerarbeiten(QKeyEvent *k);

    bool m_admin;
    bool m_aktiviert = false;
    bool m_schliessenErlaubt = false;
    TDMVelka *m_dm = nullptr;
    TObenPanel m_oben;
    QTabWidget *m_pages = nullptr;
    QWidget *m_links = nullptr;
    QMenu *m_popup = nullptr;
    TParamPanel *m_panel = nullptr;
    TPruefstandwerte *m_pruefstand = nullptr;
    QPointer<TFoGrenzwerte> m_grenzwerte;
    TLayoutOffsets m_offsets;
    TClientOptionen m_clientOpt;
    TClientEinstellungen m_clientEinst;
    TAdminEinstellungen m_adminEinst;
    TProgrammKennung m_kennung;
    TKelmStatusDatei m_kelm;
    QStringList m_statuszeile;
    TKaliEinstellungen m_kali;
    std::array<int, 3> m_bauteile { { 8, 8, 8 } };
    QLabel *m_uhr = nullptr;
};
