#include "abkuehlkurven.h"
#include "benchanbindung.h"

#include "benchlink.h"
#include "captionpanel.h"
#include "groupanzeige.h"
#include "hauptfenster.h"
#include "kalibrierung.h"
#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "versuchskopf.h"
#include "werteverlauf.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int LogEX = 6; // category "EX" of the program log

const char *knopfName(char letter)
{
    switch (letter) {
    case 'P':
        return "BtnParamsenden";
    case 'V':
        return "BtnVorlauf";
    case 'S':
        return "BtnAufzeichnen";
    case 'A':
        return "BtnVersuchstoppen";
    case 'B':
        return "BtnVersuchabmelden";
    case 'Q':
        return "BtnHVTest";
    default:
        return nullptr;
    }
}

QColor farbe(TAnzeigeFarbe f, const QWidget *w)
{
    switch (f) {
    case TAnzeigeFarbe::ButtonFace:
        return w->palette().color(QPalette::Button);
    case TAnzeigeFarbe::Red:
        return QColor(255, 0, 0);
    case TAnzeigeFarbe::Yellow:
        return QColor(255, 255, 0);
    case TAnzeigeFarbe::Lime:
        return QColor(0, 255, 0);
    case TAnzeigeFarbe::Gray:
        return QColor(128, 128, 128);
    case TAnzeigeFarbe::Fuchsia:
        return QColor(255, 0, 255);
    case TAnzeigeFarbe::Silver:
        return QColor(192, 192, 192);
    case TAnzeigeFarbe::White:
        return QColor(255, 255, 255);
    case TAnzeigeFarbe::Black:
        return QColor(0, 0, 0);
    }
    return QColor();
}

void hintergrund(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

void schrift(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// Supervision of the test: the master switch and at least one limit.
bool UeberwachungAktiv(const TVersuchskopfDaten &k)
{
    return k.LIMITS_AKTIV
        && (k.UEBERWACHUNG_GATETEST_AKTIV || k.LIMIT_VF_ENDE_AKTIV || k.LIMIT_VF_ANF_AKTIV
            || k.LIMIT_RTH_AKTIV || k.LIMIT_VGATE_AKTIV || k.LIMIT_IGATE_AKTIV || k.LIMIT_DELTA_TVM_AKTIV
            || k.LIMIT_DELTA_TD_AKTIV || k.LIMIT_DELTA_I_AKTIV || k.LIMIT_DURCHFLUSS_AKTIV || k.LIMIT_TC_AKTIV
            || k.LIMIT_VGETH_AKTIV);
}

} // namespace

TBenchAnbindung::TBenchAnbindung(TVelkaHauptfenster *fenster, TDMVelka *dm, QObject *parent)
    : QObject(parent)
    , m_fenster(fenster)
    , m_dm(dm)
    , m_link(new BenchLink(this))
{
    TParamPanel *panel = fenster->paramPanel();
    m_link->einstellungenLesen();
    m_link->setDataModule(dm);
    // The link works on the window's test header.
    m_link->setKopf(&panel->record());

    // Hooks of the link.
    m_link->versuchLaden = [this](int key) { LoadTest(key); };
    m_link->versuchSpeichern = [this] {
        if (m_dm && m_fenster->paramPanel()->record().AUFTRAGKEY > 0)
            m_dm->VersuchSpeichern(m_fenster->paramPanel()->record(), false);
    };
    m_link->buttonEnabled = [this](char b) {
        QPushButton *k = knopf(b);
        return k && k->isEnabled();
    };
    m_link->clickButton = [this](char b) {
        if (QPushButton *k = knopf(b))
            k->click();
    };
    fenster->kelmLage = [this] {
        TKelmLage l;
        const TVersuchskopfDaten &k = m_fenster->paramPanel()->record();
        l.verbunden = m_link->linkUp();
        l.pruefstandVersuch = m_link->benchKey();
        l.anlagenstatus = m_link->anlage.status();
        l.betriebsart = m_link->anlage.modus();
        l.versuchHatDaten = k.ANZAHLDATENSAETZE > 0;
        l.hvModus = m_link->einstellungen.useHVModus;
        return l;
    };

    // What the link reports.
    connect(m_link, &BenchLink::statusChanged, this, &TBenchAnbindung::RefreshStatusDisplay);
    connect(m_link, &BenchLink::errorLabelChanged, this, &TBenchAnbindung::fehlerlabelZeigen);
    connect(m_link, &BenchLink::headerChanged, this, &TBenchAnbindung::zaehlerZeigen);
    connect(m_link, &BenchLink::testSelectorEnable, this, [this](bool on) {
        TParamPanel *p = m_fenster->paramPanel();
        if (QComboBox *lk = p->lookupVersuchsnr())
            lk->setEnabled(on && !(p->savetimer() && p->savetimer()->isActive()));
    });

    // Measurement storage: refused rows and records, spool, and the retry of refused rows.
    if (dm) {
        TMessdatenSpeicher *s = dm->Messdatenspeicher();
        auto *stand = new QLabel(fenster);
        stand->setObjectName(QStringLiteral("Lab_Speicherstand"));
        fenster->statusBar()->addPermanentWidget(stand);
        connect(s, &TMessdatenSpeicher::zaehlerGeaendert, this, &TBenchAnbindung::speicherStandZeigen);
        connect(s, &TMessdatenSpeicher::hinweis, this, [this](const QString &text) {
            m_speicherHinweis = text;
            fehlerlabelZeigen();
            speicherStandZeigen();
        });
        connect(s, &TMessdatenSpeicher::abgelehntErneutVersucht, this, [this](int gespeichert, int rest) {
            ShowInfo(QStringLiteral("Abgelehnte Datensätze: %1 gespeichert, %2 weiter abgelehnt")
                         .arg(gespeichert)
                         .arg(rest));
            if (rest == 0)
                m_speicherHinweis.clear();
            fehlerlabelZeigen();
            speicherStandZeigen();
        });
        if (QAction *a
            = fenster->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_AbgelehnteSpeichern")))
            connect(a, &QAction::triggered, s, &TMessdatenSpeicher::AbgelehnteErneutSpeichern);
        if (s->abgelehntAnzahl() > 0)
            m_speicherHinweis = QStringLiteral("%1 abgelehnte Datensätze in %2")
                                    .arg(s->abgelehntAnzahl())
                                    .arg(QFileInfo(s->abgelehntPfad()).fileName());
        speicherStandZeigen();
    }

    // Live value history: points of each status record, the time window after every record.
    if (auto *werte = fenster->findChild<TWerteverlauf *>()) {
        connect(m_link, &BenchLink::chartPoints, werte, [werte](const QDateTime &zeit, const QVector<TChartPunkt> &p) {
            QVector<TLivePunkt> punkte;
            punkte.reserve(p.size());
            for (const TChartPunkt &c : p)
                punkte.append(TLivePunkt { c.serie, c.kanal, c.index, c.wert });
            werte->punkteAnhaengen(zeit, punkte);
        });
        connect(m_link, &BenchLink::timeWindowAdvance, werte, &TWerteverlauf::AdvanceTimeWindow);
    }
    // Cooling curves and the fit legend.
    if (auto *akk = fenster->findChild<TAbkuehlkurven *>()) {
        connect(m_link, &BenchLink::curveReceived, akk, [akk](const TAbkuehlkurve &k, TKurvenSlot slot) {
            akk->kurveEmpfangen(k,
                slot == TKurvenSlot::ExtrapoliertTvm || slot == TKurvenSlot::ExtrapoliertTd
                    || slot == TKurvenSlot::ZthExtrapoliert);
        });
        connect(m_link, &BenchLink::fitResult, akk, &TAbkuehlkurven::fitErgebnis);
    }

    // Test selector.
    if (QComboBox *lk = panel->lookupVersuchsnr()) {
        lk->installEventFilter(this);
        connect(lk, QOverload<int>::of(&QComboBox::activated), this, &TBenchAnbindung::versuchGewaehlt);
    }

    // Run buttons.
    const std::pair<char, void (TBenchAnbindung::*)()> knoepfe[] = {
        { 'P', &TBenchAnbindung::BtnParametersendenClick },
        { 'V', &TBenchAnbindung::BtnVorlaufClick },
        { 'S', &TBenchAnbindung::BtnAufzeichnenClick },
        { 'A', &TBenchAnbindung::BtnVersuchstoppenClick },
        { 'B', &TBenchAnbindung::BtnVersuchabmdeldenClick },
        { 'Q', &TBenchAnbindung::BtnHVTestClick },
    };
    for (const auto &k : knoepfe)
        if (QPushButton *b = knopf(k.first))
            connect(b, &QPushButton::clicked, this, k.second);

    // The poll timer and the watchdog start with the first activation of the window.
    if (fenster->aktiviert())
        QTimer::singleShot(0, this, &TBenchAnbindung::start);
    else
        connect(fenster, &TVelkaHauptfenster::ersteAktivierung, this, &TBenchAnbindung::start);
}

TBenchAnbindung::~TBenchAnbindung()
{
    if (m_fenster)
        m_fenster->kelmLage = nullptr;
}

QPushButton *TBenchAnbindung::knopf(char letter) const
{
    const char *name = knopfName(letter);
    return name ? m_fenster->button(QString::fromLatin1(name)) : nullptr;
}

void TBenchAnbindung::start()
{
    if (m_gestartet || m_beendet || Terminating())
        return;
    m_gestartet = true;
    m_bereit = true;
    m_link->start();
    RefreshStatusDisplay();
}

void TBenchAnbindung::shutdown()
{
    if (m_beendet)
        return;
    m_beendet = true;
    m_bereit = false;
    m_link->shutdown();
    m_link->setDataModule(nullptr);
    // What the link handed over is stored (bounded wait) or waits in the spool.
    if (m_dm)
        m_dm->MessdatenspeicherSchliessen();
}

// ---------------------------------------------------------------------------------------------
// Status display

void TBenchAnbindung::RefreshStatusDisplay()
{
    if (Terminating() || m_beendet)
        return;
    zeigen(m_link->RefreshStatusDisplay());
}

void TBenchAnbindung::zeigen(const TStatusanzeige &a)
{
    TParamPanel *panel = m_fenster->paramPanel();
    const TVersuchskopfDaten &k = panel->record();

    // 1: status and mode labels, groups locked while the endurance test runs.
    if (auto *st = m_fenster->findChild<QLabel *>(QStringLiteral("Lab_Status"))) {
        st->setText(a.labels.statusText);
        if (a.labels.statusFarbeGesetzt)
            hintergrund(st, farbe(a.labels.statusFarbe, st));
    }
    if (auto *ba = m_fenster->findChild<QLabel *>(QStringLiteral("Lab_Betriebsart")))
        ba->setText(a.labels.modusText);
    if (panel->gruppenGesperrt() != a.labels.gruppenGesperrt)
        panel->GruppenSperren(a.labels.gruppenGesperrt);

    // 2: test number and the test selector.
    for (const char *name : { "Anz_Versuchsnr", "Anz_VersuchsnrLinks" })
        if (auto *e = m_fenster->findChild<QLineEdit *>(QString::fromLatin1(name)))
            e->setText(a.benchHatVersuch ? a.versuchsnr : QString());
    if (QComboBox *lk = panel->lookupVersuchsnr()) {
        if (a.benchHatVersuch) {
            if (lk->currentText() != a.versuchsnr) {
                const int i = lk->findText(a.versuchsnr);
                if (i >= 0)
                    lk->setCurrentIndex(i);
            }
            lk->setEnabled(false);
        } else {
            lk->setEnabled(!(panel->savetimer() && panel->savetimer()->isActive()));
        }
    }

    // 3: run buttons.
    UpdateRunButtons();

    // 5: counters of the loaded test.
    zaehlerZeigen();

    // 7: error label and test panel.
    fehlerlabelZeigen();
    if (QWidget *tp = panel->panelVersuch()) {
        tp->setVisible(a.testpanel.sichtbar);
        if (a.testpanel.farbeGesetzt)
            hintergrund(tp, farbe(a.testpanel.farbe, tp));
        if (a.testpanel.paramButtonRot)
            m_fenster->setParameterGeaendert(true);
    }

    // 8: string panels and group displays, only after a new status record.
    if (!a.frisch)
        return;
    TPruefstandwerte *pw = m_fenster->pruefstandwerte();
    if (!pw)
        return;
    // The caption of the active string turns lime; the others keep the panel's own caption colours.
    for (int s = 1; s <= 3; ++s) {
        auto *p = pw->findChild<TCaptionPanel *>(QStringLiteral("Panel_Strang%1").arg(s));
        if (!p)
            continue;
        QLabel *c = p->captionLabel();
        if (!c->property("grundPalette").isValid())
            c->setProperty("grundPalette", QVariant::fromValue(c->palette()));
        if (a.strangAktiv[size_t(s)]) {
            hintergrund(c, QColor(0, 255, 0));
            schrift(c, Qt::black);
        } else {
            c->setPalette(c->property("grundPalette").value<QPalette>());
        }
    }
    // Picture of the device type (1..5): its position in the picture list counts from 1.
    const int art = (k.BAUTEILART >= 1 && k.BAUTEILART <= BauteilartBilder().size()) ? k.BAUTEILART : 0;
    for (const TStatusanzeige::Gruppe &g : a.gruppen) {
        TGroupanzeige_Std *anz = pw->anzeige(g.bauteilNr);
        if (!anz)
            continue;
        std::array<double, 33> werte {};
        for (int i = 0; i < 33 && i < g.werte.size(); ++i)
            werte[size_t(i)] = g.werte.at(i);
        anz->setvalues(g.hervorheben, g.funktion, g.bildAktiv ? art : 0, werte);
    }
}

void TBenchAnbindung::fehlerlabelZeigen()
{
    if (Terminating() || m_beendet)
        return;
    auto *l = m_fenster->findChild<QLabel *>(QStringLiteral("Lab_Fehler"));
    if (!l)
        return;
    const AnlagenStatus::Fehlerlabel &f = m_link->anlage.fehlerlabel();
    if (f.text.isEmpty() && !m_speicherHinweis.isEmpty()) {
        // Nothing of the bench to show: the storage's notice stays visible.
        l->setText(m_speicherHinweis);
        l->setToolTip(m_speicherHinweis); // the label may be narrower than the file's name
        hintergrund(l, farbe(TAnzeigeFarbe::Yellow, l));
        schrift(l, farbe(TAnzeigeFarbe::Black, l));
        return;
    }
    l->setText(f.text);
    l->setToolTip(QString());
    hintergrund(l, farbe(f.hintergrund, l));
    schrift(l, farbe(f.schrift, l));
}

void TBenchAnbindung::speicherStandZeigen()
{
    auto *l = m_fenster->findChild<QLabel *>(QStringLiteral("Lab_Speicherstand"));
    if (!l || !m_dm || !m_dm->MessdatenspeicherLaeuft())
        return;
    const TMessdatenSpeicher *s = m_dm->Messdatenspeicher();
    QStringList teile;
    if (const int n = s->spoolAnzahl())
        teile << QStringLiteral("Spool: %1").arg(n);
    if (const int n = s->abgelehntAnzahl())
        teile << QStringLiteral("Abgelehnte Datensätze: %1").arg(n);
    if (const int n = s->datensaetzeAbgelehnt())
        teile << QStringLiteral("Verworfene Sätze: %1").arg(n);
    l->setText(teile.join(QStringLiteral("   ")));
    l->setVisible(!teile.isEmpty());
}

void TBenchAnbindung::zaehlerZeigen()
{
    if (Terminating() || m_beendet)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    const TVersuchskopfDaten &k = panel->record();
    auto setzen = [panel](const char *name, const QString &text) {
        if (auto *e = qobject_cast<QLineEdit *>(panel->feld(QString::fromLatin1(name))))
            e->setText(text);
    };
    setzen("Anz_Datum", k.AENDERUNGSSTAND.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    setzen("Anz_AnzahlDatensaetze", QString::number(k.ANZAHLDATENSAETZE));
    setzen("Anz_Zyklenbisher", QString::number(k.ANZAHLZYKLENBISHER));
}

void TBenchAnbindung::UpdateRunButtons()
{
    const TVersuchskopfDaten &k = m_fenster->paramPanel()->record();
    const bool r = m_bereit && !m_link->hvZustand() && !Terminating();
    const bool up = m_link->linkUp();
    const bool test = m_link->benchHasTest();
    const int modus = m_link->anlage.modus();
    const int status = m_link->anlage.status();
    const bool kali = KalibrierungVollstaendig(k);
    auto setzen = [this](const char *name, bool on) {
        if (QPushButton *b = m_fenster->button(QString::fromLatin1(name)))
            b->setEnabled(on);
    };
    setzen("BtnParamsenden", r && up && k.AUFTRAGKEY > 0 && (modus == 0 || modus == 2));
    setzen("BtnVorlauf", r && test && kali && modus == 0);
    setzen("BtnAufzeichnen", r && test && kali && modus == 2);
    setzen("BtnVersuchstoppen", r && test && modus != 0);
    setzen("BtnVersuchabmelden", r && test);
    setzen("BtnHVTest", m_link->einstellungen.useHVModus && up && (status == 0 || status == 3));
}

// ---------------------------------------------------------------------------------------------
// Test load

void TBenchAnbindung::LoadTest(int key)
{
    if (Terminating() || m_beendet || !m_dm)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    if (key > 0 && key == m_fehlgeschlagenerKey && key == m_link->benchKey())
        return; // the database does not hold the bench's test; already reported
    WriteProgramLog(LogEX, QStringLiteral("Lade Versuch"));
    if (key == 0 || key == rec.AUFTRAGKEY) {
        if (!AskYesNo(QStringLiteral("akey=") + QString::number(key) + QStringLiteral(" Versuchskey=")
                + QString::number(rec.AUFTRAGKEY)))
            return;
    }
    m_link->setLetzterBestaetigterStrom(0);
    panel->setLoading(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool dbFehler = false;
    const bool geladen = m_dm->VersuchLaden(key, rec, &dbFehler);
    // Only a test the database does not hold is given up; after a database error the next status
    // record tries again.
    m_fehlgeschlagenerKey = geladen && rec.AUFTRAGKEY > 0 ? 0 : (dbFehler ? 0 : key);
    if (dbFehler) {
        // The shown test stays as it was; the error has been shown.
        WriteProgramLog(LogEX, QStringLiteral("Versuch ") + QString::number(key) + QStringLiteral(" nicht ladbar"));
        QApplication::restoreOverrideCursor();
        panel->setLoading(false);
        return;
    }
    if (!geladen || rec.AUFTRAGKEY <= 0)
        WriteProgramLog(
            LogEX, QStringLiteral("Versuch ") + QString::number(key) + QStringLiteral(" nicht gefunden"));
    ShowInfo(QStringLiteral("Versuchsdaten von ") + rec.VERSUCHSNR + QStringLiteral(" werden geladen"), true);
    QCoreApplication::processEvents();
    if (rec.AUFTRAGKEY > 0) {
        VersuchsdateienLaden(rec, m_link->kalibrierdaten());
        m_link->achsen.zuruecksetzen();
        WriteProgramLog(LogEX, QStringLiteral("Load Ref"));
        panel->ReferenzwerteVorhandenMerken(m_dm->ReferenzwerteLaden(rec));
    }
    // Controls, layout pass and the loading flag of the panel.
    panel->VersuchAngezeigt();
    // A new test starts an empty value history with its devices selected.
    if (auto *werte = m_fenster->findChild<TWerteverlauf *>()) {
        werte->ClearValueHistory(true);
        werte->geraeteWaehlen(rec.BELEGUNG_AKTUELL);
        werte->ApplyChartDisplay();
    }
    if (auto *akk = m_fenster->findChild<TAbkuehlkurven *>())
        akk->VersuchGeladen();
    if (QWidget *tp = panel->panelVersuch())
        hintergrund(tp, tp->palette().color(QPalette::Button));
    QApplication::restoreOverrideCursor();
    QCoreApplication::processEvents();
    panel->setLoading(false);
    HideMsg();
    m_link->timeoutUhrNeustarten();
    RefreshStatusDisplay();
}

// ---------------------------------------------------------------------------------------------
// Test selector

bool TBenchAnbindung::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_fenster->paramPanel()->lookupVersuchsnr()
        && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonDblClick
            || e->type() == QEvent::MouseButtonPress))
        versuchslisteFuellen();
    return QObject::eventFilter(o, e);
}

void TBenchAnbindung::versuchslisteFuellen()
{
    QComboBox *lk = m_fenster->paramPanel()->lookupVersuchsnr();
    if (!lk || !lk->isEnabled() || m_listeFuellen || !m_dm || Terminating() || m_beendet)
        return;
    m_listeFuellen = true;
    m_dm->VersuchslisteNeuLaden = true;
    m_dm->VersuchslisteLaden();
    if (m_link->benchKey() <= 0) {
        const QString aktuell = lk->currentText();
        const QSignalBlocker sperre(lk);
        lk->clear();
        for (const TAuftragsKeyID &v : qAsConst(m_dm->Versuchsliste))
            lk->addItem(v.VERSUCHSNR);
        lk->setCurrentIndex(lk->findText(aktuell));
    }
    m_listeFuellen = false;
}

void TBenchAnbindung::versuchGewaehlt(int index)
{
    QComboBox *lk = m_fenster->paramPanel()->lookupVersuchsnr();
    if (!lk || !m_dm || index < 0 || Terminating() || m_beendet)
        return;
    const QString nr = lk->itemText(index);
    qint32 key = 0;
    for (const TAuftragsKeyID &v : qAsConst(m_dm->Versuchsliste))
        if (v.VERSUCHSNR == nr)
            key = v.AUFTRAGKEY;
    if (key > 0 && key != m_fenster->paramPanel()->record().AUFTRAGKEY)
        LoadTest(key);
    RefreshStatusDisplay();
    lk->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Run operations

bool TBenchAnbindung::dokumentieren()
{
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    panel->UpdateParamLayout(true);
    panel->AnzToRec();
    // The change note goes on top of the stored comment: when that cannot be read, nothing is
    // written over it and the operation does not go on.
    if (!panel->kommentarGeaendert() && m_dm && !m_dm->KommentarLesen(rec))
        return false;
    if (panel->kommentar())
        panel->kommentar()->setPlainText(rec.KOMMENTAR);
    m_link->timeoutUhrNeustarten();
    return true;
}

void TBenchAnbindung::operationBeginnen()
{
    m_link->aufLinkWarten();
    m_bereit = false;
    UpdateRunButtons();
}

void TBenchAnbindung::operationBeenden()
{
    m_link->statusUhrNeustarten();
    m_bereit = true;
    m_fenster->setParameterGeaendert(false);
    RefreshStatusDisplay();
}

void TBenchAnbindung::BtnParametersendenClick()
{
    if (Terminating() || !m_link->laufbefehlBeginnen('P'))
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    if (rec.REGELUNG == QLatin1Char('F') && !rec.PROFIL_VORHANDEN) {
        ShowError(QStringLiteral("Keine Temp/Strom-Profil zugeordnet"));
        return;
    }
    if (dokumentieren()) {
        operationBeginnen();
        if (m_dm)
            m_dm->VersuchSpeichern(rec, false);
        panel->setKommentarGeaendert(false);
        panel->RecToAnz();
        m_link->ParameterSenden();
        m_fenster->setParameterGeaendert(false);
    }
    operationBeenden();
}

void TBenchAnbindung::startenVS(char letter)
{
    if (Terminating() || !m_link->laufbefehlBeginnen(letter))
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    m_link->anlage.ClearBenchCode();
    const int modus = m_link->anlage.modus();
    if (letter == 'S') {
        if (m_link->benchHasTest() && modus != 3 && rec.REGELUNG == QLatin1Char('B')
            && !AskYesNo(QStringLiteral("Modus B (Aufzeichnen startet automatisch),\r"
                                        "trotzdem Aufzeichnung sofort starten?")))
            return;
        if (m_link->einstellungen.useDialogStartOhneLimits && !UeberwachungAktiv(rec)
            && !AskYesNo(QStringLiteral("Versuch     ") + panel->lookupVersuchsnr()->currentText()
                + QStringLiteral(
                    "\rAchtung!\rVersuchsüberwachung inaktiv!\rSoll die Versuchsaufzeichnung mit\r"
                    "deaktivierter Überwachung gestartet werden?")))
            return;
    }
    if (rec.REGELUNG == QLatin1Char('F') && !rec.PROFIL_VORHANDEN) {
        ShowError(QStringLiteral("Keine Temp/Strom-Profil zugeordnet"));
        return;
    }
    if (rec.REGELUNG == QLatin1Char('F') && !rec.T_PROFIL_AKTIV && !rec.I_PROFIL_AKTIV) {
        ShowError(QStringLiteral("Keine Profil aktiviert"));
        return;
    }
    if (m_link->benchHasTest() && modus == 3) {
        ShowError(QStringLiteral("Aufzeichnung für Auftrag ") + panel->lookupVersuchsnr()->currentText()
            + QStringLiteral(" kann nicht gestartet werden."));
        return;
    }
    if (rec.AUFTRAGKEY <= 0 || rec.REGELUNG.unicode() <= 64) {
        ShowError(QStringLiteral("Auftragdaten fehlerhaft<BR>Bitte nochmal laden."));
        return;
    }
    if (dokumentieren()) {
        operationBeginnen();
        if (m_dm)
            m_dm->VersuchSpeichern(rec, false);
        panel->setKommentarGeaendert(false);
        panel->RecToAnz();
        if (letter == 'V')
            m_link->VorlaufStarten();
        else
            m_link->AufzeichnungStarten();
    }
    operationBeenden();
}

void TBenchAnbindung::BtnVorlaufClick()
{
    startenVS('V');
}

void TBenchAnbindung::BtnAufzeichnenClick()
{
    startenVS('S');
}

void TBenchAnbindung::BtnVersuchstoppenClick()
{
    if (Terminating() || !m_link->laufbefehlBeginnen('A'))
        return;
    operationBeginnen();
    m_link->VersuchStoppen();
    operationBeenden();
}

void TBenchAnbindung::BtnVersuchabmdeldenClick()
{
    if (Terminating() || !m_link->laufbefehlBeginnen('B'))
        return;
    operationBeginnen();
    m_link->VersuchAbmelden();
    operationBeenden();
}

void TBenchAnbindung::BtnHVTestClick()
{
    if (Terminating())
        return;
    m_link->HVModusUmschalten();
    RefreshStatusDisplay();
}
