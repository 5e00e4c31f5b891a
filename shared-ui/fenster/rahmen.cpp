/*
 * Builds the parts of the main-window frame that both programs share and decides what the frame
 * does with a key. The admin flag chooses between the two programs' page lists, panel object
 * names, button captions, menu items and allowed Alt letters. RahmenTasteEntscheiden takes the
 * admin F-key range from the page lists. The panel and menu builders create widgets under the
 * given parent and connect none of their buttons or actions, so the caller must connect them.
 * FenstermasseFuer only does arithmetic on sizes and touches no widget.
 */
#include "rahmen.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

QStringList AdminSeiten()
{
    return { QStringLiteral("Versuchsparameter"), QStringLiteral("Kalibrierdaten "),
        QStringLiteral("T/I-Profil"), QStringLiteral("Werteverlauf"), QStringLiteral("Abkühlkurven"),
        QStringLiteral("Tabelle"), QStringLiteral("Tools") };
}

QStringList ClientSeiten()
{
    return { QStringLiteral("V Parameter"), QStringLiteral("Prüfstandwerte"),
        QStringLiteral("Kalibrierdaten"), QStringLiteral("T/I-Profil"), QStringLiteral("Werteverlauf"),
        QStringLiteral("Abkühlkurven"), QStringLiteral("Mail-System"), QStringLiteral("Logging") };
}

TTastenEntscheid RahmenTasteEntscheiden(int key, Qt::KeyboardModifiers mods, bool admin)
{
    TTastenEntscheid t;
    // Only these four modifiers count, so other flags such as the keypad flag do not stop a match;
    // all comparisons below need an exact match on this set.
    const Qt::KeyboardModifiers m
        = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A bare Space is consumed, and seite stays -2, so no page changes.
    if (key == Qt::Key_Space && m == Qt::NoModifier) {
        t.schlucken = true;
        return t;
    }
    // F1..F9 map to indices 0..8. The Qt key codes for F1..F9 are consecutive, so subtracting
    // Key_F1 gives the index.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F9 && m == Qt::NoModifier) {
        const int i = key - Qt::Key_F1;
        const int seiten = admin ? AdminSeiten().size() : ClientSeiten().size();
        // The admin side consumes every F-key. Keys past its seven pages give -1: F7 gives page 6,
        // while F8 and F9 give -1.
        if (admin) {
            t.schlucken = true;
            t.seite = i < seiten ? i : -1;
        } else if (i <= 6) {
            t.schlucken = true;
            t.seite = i;
        }
        return t;
    }
    // Alt plus a letter, with no other modifier. Key_A..Key_Z are consecutive codes, so the offset
    // from Key_A gives the upper-case letter, and Alt+K gives 'K'.
    if (m == Qt::AltModifier && key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar c(char('A' + (key - Qt::Key_A)));
        const QString erlaubt = admin ? QStringLiteral("N") : QStringLiteral("ABKPSV");
        // A letter outside the program's set is not consumed and leaves alt null.
        if (erlaubt.contains(c)) {
            t.schlucken = true;
            t.alt = c;
        }
    }
    return t;
}

TObenPanel ObenPanelAufbauen(QWidget *parent, bool admin)
{
    TObenPanel o;
    o.panel = new QWidget(parent);
    o.panel->setObjectName(admin ? QStringLiteral("Panel_oben") : QStringLiteral("Panel_Oben"));
    o.panel->setFixedHeight(56);
    // Without auto-fill the palette's Window colour would not be painted behind the panel.
    o.panel->setAutoFillBackground(true);
    QPalette pal = o.panel->palette();
    pal.setColor(QPalette::Window, QColor(0x3a, 0x5f, 0x8f));
    pal.setColor(QPalette::WindowText, Qt::white);
    o.panel->setPalette(pal);
    auto *h = new QHBoxLayout(o.panel);
    h->setContentsMargins(8, 4, 8, 4);
    o.logo = new QLabel(o.panel);
    o.logo->setObjectName(QStringLiteral("imgLogo"));
    o.logo->setText(QStringLiteral("brenmar"));
    o.logo->setCursor(Qt::PointingHandCursor);
    o.logo->setToolTip(FirmenAdresse());
    QFont lf = o.logo->font();
    lf.setBold(true);
    lf.setItalic(true);
    lf.setPointSize(14);
    o.logo->setFont(lf);
    h->addWidget(o.logo);
    h->addSpacing(20);
    auto *texte = new QVBoxLayout;
    // Starts without text; the caption is set later.
    o.progName0 = new QLabel(o.panel);
    o.progName0->setObjectName(QStringLiteral("lab_ProgName0"));
    QFont f0 = o.progName0->font();
    f0.setPointSize(14);
    f0.setBold(true);
    o.progName0->setFont(f0);
    o.progName1 = new QLabel(QStringLiteral("TESTSYSTEM FÜR LASTWECHSELFESTIGKEIT "), o.panel);
    o.progName1->setObjectName(QStringLiteral("lab_ProgName1"));
    texte->addWidget(o.progName0);
    texte->addWidget(o.progName1);
    h->addLayout(texte);
    h->addStretch(1);
    // Each program's button leads to the other program, so caption and object name are swapped by
    // the flag.
    o.anderes = new QPushButton(admin ? QStringLiteral("Client") : QStringLiteral("Admin"), o.panel);
    o.anderes->setObjectName(admin ? QStringLiteral("BTN_Client") : QStringLiteral("BTN_Admin"));
    o.anderes->setMinimumSize(100, 36);
    h->addWidget(o.anderes);
    o.ende = new QPushButton(QStringLiteral("Ende"), o.panel);
    o.ende->setObjectName(QStringLiteral("BTN_Ende"));
    o.ende->setMinimumSize(100, 36);
    h->addWidget(o.ende);
    return o;
}

QMenu *HauptPopupAufbauen(QWidget *parent, bool admin)
{
    auto *m = new QMenu(parent);
    m->setObjectName(QStringLiteral("MainPopup"));
    // Hints show as tool tips over the items and in the window's status bar.
    m->setToolTipsVisible(true);
    // Each action gets an object name from the Latin-1 name, so code can find it by name. The
    // admin items use the Men_ prefix and the client items use Menu_.
    auto item = [m](const char *name, const QString &text, bool checkable = false) {
        QAction *a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    // The same text goes to the tool tip and the status tip, so it shows over the item and in a
    // status bar.
    auto hinweis = [](QAction *a, const QString &text) {
        a->setToolTip(text);
        a->setStatusTip(text);
    };
    if (admin) {
        item("Men_Grenzwerteanzeigen", QStringLiteral("Grenzwerte anzeigen"));
        item("Men_Aktualisieren", QStringLiteral("Neu laden"));
        m->addSeparator();
        item("Men_GrafikSetup", QStringLiteral("Grafik-Setup"));
        m->addSeparator();
        hinweis(item("Men_Ausdruck", QStringLiteral("Ausdruck")), QStringLiteral("Einen Ausdruck auf Drucker"));
        hinweis(item("Men_HardcopyDetail", QStringLiteral("Hardcopy Detail")),
            QStringLiteral("Hardcopy der Garfik in Zwischenpuffer ablegen"));
        item("Men_Screensnapshot", QStringLiteral("Hardcopy Bildschirm"));
    } else {
        hinweis(item("Menu_AlleKurvenan", QStringLiteral("Alle Kurven an")),
            QStringLiteral("Alle Prüflingskurven anzeigen"));
        // The client's Grenzwerte item is checkable and keeps an on/off state; the admin item of
        // the same text is a plain command.
        item("Menu_Grenzwerteanzeigen", QStringLiteral("Grenzwerte anzeigen"), true);
        m->addSeparator();
        item("Menu_GrafikSetup", QStringLiteral("Grafik-Setup"));
        m->addSeparator();
        hinweis(item("Menu_Ausdruck", QStringLiteral("Ausdruck")), QStringLiteral("Einen Ausdruck auf Drucker"));
        hinweis(item("Menu_Hardcopy_detail", QStringLiteral("Hardcopy Detail")),
            QStringLiteral("Hardcopy der Garfik in Zwischenpuffer ablegen"));
        item("Menu_Hardcopy_Screen", QStringLiteral("Hardcopy Bildschirm"));
        m->addSeparator();
        item("Menu_Loggingaktiv", QStringLiteral("Logging aktiv"), true);
        item("Menu_Mailsystemaktiv", QStringLiteral("Mailsystem aktiv"), true);
        m->addSeparator();
        item("Menu_Kurvenanzeigeloeschen", QStringLiteral("Kurvenanzeige löschen"));
        m->addSeparator();
        item("Menu_AKKLegende", QStringLiteral("AKK Legende anzeigen"), true);
        m->addSeparator();
        item("Menu_AbgelehnteSpeichern", QStringLiteral("Abgelehnte Datensätze erneut speichern"));
        m->addSeparator();
        hinweis(item("Menu_Lebensdauergroessen", QStringLiteral("Lebensdauer: beobachtete Größen …")),
            QStringLiteral("Welche Messgrößen die Lebensdauer-Marke und -Mail eines Prüflings bestimmen"));
    }
    return m;
}

QString FirmenAdresse()
{
    return QStringLiteral("https://www.brenmar-elektronik.de");
}

TFenstermasse FenstermasseFuer(QSize entwurf, QSize entwurfMinimum, QSize verfuegbar, QSize rahmen)
{
    // With no usable available area, the designed sizes are returned unchanged.
    if (!verfuegbar.isValid() || verfuegbar.isEmpty())
        return { entwurf, entwurfMinimum };
    // A negative frame counts as zero, and the inner area never drops below 1×1.
    const QSize innen(std::max(1, verfuegbar.width() - std::max(0, rahmen.width())),
        std::max(1, verfuegbar.height() - std::max(0, rahmen.height())));
    TFenstermasse m;
    // Example: available 1280×984, frame 16×39, so the inner area is 1264×945. A minimum of
    // 1024×768 stays as it is, and a designed 1280×1024 becomes 1264×945.
    m.minimum = entwurfMinimum.boundedTo(innen);
    // Expanding after bounding keeps the size at least the minimum, even when the designed size is
    // smaller than the designed minimum.
    m.groesse = entwurf.boundedTo(innen).expandedTo(m.minimum);
    return m;
}
