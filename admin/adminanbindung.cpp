#include "adminanbindung.h"
#include "abkuehlkurven.h"

#include "kaliprofilseiten.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "lebensdauertrend.h"
#include "liveanzeige.h"
#include "messtabelle.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "platform/kindprozess.h"
#include "platform/processes.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "tfoadmin.h"
#include "tfoversuchsnr.h"
#include "werteverlauf.h"
#include "zthauswertung.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr int SeiteVersuchsparameter = 0;
constexpr int SeiteWerteverlauf = 3;
constexpr int SeiteAbkuehlkurven = 4;
constexpr int SeiteTabelle = 5;

// Ends the loading state, whatever happened in between.
struct LadenBeenden {
    std::function<void()> f;
    ~LadenBeenden() { f(); }
};

} // namespace

int VerdichtungVoreinstellung(qint64 anzahl, int ab10, int ab100, int ab1000)
{
    int faktor = 0;
    if (anzahl > ab10)
        faktor = 10;
    if (anzahl > ab100)
        faktor = 100;
    if (anzahl > ab1000)
        faktor = 1000;
    return faktor;
}

QStringList StatistikMemoZeilen(const TVersuchskopfDaten &rec, const QStringList &statistik)
{
    QStringList z;
    z << QStringLiteral("Anzahl Datensätze :") << PadRight(QString::number(rec.ANZAHLDATENSAETZE), 8)
      << QStringLiteral("Anzahl Zyklen :") << PadRight(QString::number(rec.ANZAHLZYKLENBISHER), 8)
      << QString() << QStringLiteral("Zyklen pro Prüfling") << QStringLiteral("-------------------");
    z << statistik;
    return z;
}

TAdminAnbindung::TAdminAnbindung(TFoAdmin *fenster, TDMVelka *dm)
    : QObject(fenster)
    , m_fenster(fenster)
    , m_dm(dm)
{
    TParamPanel *panel = m_fenster->paramPanel();
    knoepfeAnlegen();
    tabelleAnlegen();
    toolsAnlegen();

    // Pages "Kalibrierdaten " and "T/I-Profil": the displayed test's calibration and profile, with
    // their imports; an import changes the test, which is then saved like any other change.
    m_seiten = new TKaliProfilSeiten(m_fenster->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten")),
        m_fenster->findChild<QWidget *>(QStringLiteral("Tab_Profil")), true, this);
    m_seiten->setDaten(&panel->record(), &m_kali);
    m_seiten->gesperrt = [this] { return Terminating() || m_wartung; };
    // The calibration chart shows the devices selected for the charts; the selection may change on
    // another page (device list of the cooling curves, chart set-up), so it is applied when shown.
    m_seiten->geraetGezeigt = [this](int nr) { return geraeteAuswahl()[size_t(nr)]; };
    m_seiten->geraetFarbe
        = [this](int nr) { return m_fenster->chartEinstellungen().bauteilFarbe[size_t(nr)]; };
    if (TWerteverlauf *werte = m_fenster->werteverlauf())
        connect(werte, &TWerteverlauf::anzeigeAngewandt, m_seiten, &TKaliProfilSeiten::kalibrierungAnfordern);
    connect(m_fenster->pageControl(), &QTabWidget::currentChanged, this, [this] {
        if (m_fenster->pageControl()->currentWidget()
            == m_fenster->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten")))
            m_seiten->kalibrierungZeigen();
    });
    connect(m_seiten, &TKaliProfilSeiten::importiert, this, [panel] {
        panel->RecToAnz();
        panel->btnSpeichern()->setEnabled(true);
        panel->btnVerwerfen()->setEnabled(true);
    });

    // Test pick list: refilled whenever it is entered, a test loaded when the choice changes.
    QComboBox *lk = panel->lookupVersuchsnr();
    lk->setMaxVisibleItems(20);
    lk->installEventFilter(this);
    connect(lk, QOverload<int>::of(&QComboBox::activated), this, &TAdminAnbindung::versuchGewaehlt);

    // Reloading: button, popup item.
    connect(m_btnRefresh, &QPushButton::clicked, this, &TAdminAnbindung::Neuladen);
    if (QAction *a = m_fenster->mainPopup()->findChild<QAction *>(QStringLiteral("Men_Aktualisieren")))
        connect(a, &QAction::triggered, this, &TAdminAnbindung::Neuladen);
    connect(m_btnNeu, &QPushButton::clicked, this, &TAdminAnbindung::NeuerVersuch);

    // Page "Abkühlkurven": "Zth-Auswertung" opens the thermal evaluation of the chosen device.
    connect(m_fenster->abkuehlkurven(), &TAbkuehlkurven::zthAuswertungGewuenscht, this,
        &TAdminAnbindung::ZthAuswertungOeffnen);

    // "Live": the shown test's new rows appended every few seconds while it is recording.
    m_live = new TLiveAnzeige(m_dm, &panel->record(), this);
    m_live->gesperrt = [this] { return m_wartung || Terminating(); };
    m_live->setTeile(m_fenster->werteverlauf(), m_fenster->lebensdauerTrend(), m_tabelle);
    m_live->VersuchGeladen();

    // Client watchdog.
    if (QTimer *wd = m_fenster->timer(QStringLiteral("watchdog")))
        connect(wd, &QTimer::timeout, this, &TAdminAnbindung::WatchdogTimer);

    // After the first activation the pick list holds the tests; an empty database offers
    // "Neuer Versuch" at once (otherwise it could never get its first test).
    connect(m_fenster, &TVelkaHauptfenster::ersteAktivierung, this, [this] {
        VersuchslisteFuellen();
        m_btnNeu->setEnabled(m_dm->Versuchsliste.isEmpty());
    });
    if (m_fenster->aktiviert()) {
        VersuchslisteFuellen();
        m_btnNeu->setEnabled(m_dm->Versuchsliste.isEmpty());
    }
}

TAdminAnbindung::~TAdminAnbindung()
{
    if (m_tabelle) {
        m_tabelle->layoutSpeichern();
        TabelleSchliessen();
    }
}

TZthAuswertung *TAdminAnbindung::zthAuswertung() const
{
    return m_zth.data();
}

void TAdminAnbindung::ZthAuswertungOeffnen(int bauteilNr, bool ersteKurve, int zth)
{
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    if (rec.AUFTRAGKEY <= 0) {
        ShowInfo(QStringLiteral("Kein Versuch geladen."));
        return;
    }
    if (bauteilNr <= 0) {
        ShowInfo(QStringLiteral("Bitte einen Prüfling wählen."));
        return;
    }
    // One window per test: a window of another test is closed first.
    if (m_zth && m_zth->property("auftragKey").toInt() != rec.AUFTRAGKEY)
        m_zth->close();
    if (!m_zth) {
        m_zth = new TZthAuswertung(m_dm, rec.AUFTRAGKEY, rec.VERSUCHSNR, m_fenster);
        m_zth->setProperty("auftragKey", rec.AUFTRAGKEY);
    }
    m_zth->show();
    m_zth->raise();
    m_zth->activateWindow();
    m_zth->auswahlSetzen(bauteilNr, ersteKurve ? ZthErsterZyklus : ZthLetzterZyklus, zth);
    if (!m_zth->ergebnis().ok)
        ShowError(m_zth->meldung());
}

void TAdminAnbindung::knoepfeAnlegen()
{
    TParamPanel *panel = m_fenster->paramPanel();
    QWidget *kopf = panel->lookupVersuchsnr()->parentWidget();
    m_btnNeu = new QPushButton(QStringLiteral("Neuer Versuch"), kopf);
    m_btnNeu->setObjectName(QStringLiteral("Btn_NeuerVersuch"));
    m_btnNeu->setToolTip(QStringLiteral("Neuen Versuch anlegen als Kopie des angezeigten"));
    m_btnNeu->setProperty("altTaste", QStringLiteral("N"));
    m_btnNeu->setGeometry(890, 5, 100, 25);
    m_btnNeu->setEnabled(false);
    m_btnRefresh = new QPushButton(QStringLiteral("Neu laden"), kopf);
    m_btnRefresh->setObjectName(QStringLiteral("Btn_Refresh"));
    m_btnRefresh->setToolTip(QStringLiteral("Nochmal laden / nachladen"));
    m_btnRefresh->setGeometry(890, 58, 100, 25);
}

bool TAdminAnbindung::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_fenster->paramPanel()->lookupVersuchsnr()
        && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress))
        VersuchslisteFuellen();
    return QObject::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// Pick list and selection

void TAdminAnbindung::VersuchslisteFuellen()
{
    QComboBox *lk = m_fenster->paramPanel()->lookupVersuchsnr();
    if (!lk->isEnabled() || m_fuellen || m_wartung || Terminating())
        return;
    m_fuellen = true;
    m_dm->VersuchslisteNeuLaden = true;
    m_dm->VersuchslisteLaden();
    const QString aktuell = m_fenster->paramPanel()->record().VERSUCHSNR;
    {
        const QSignalBlocker sperre(lk);
        lk->clear();
        for (const TAuftragsKeyID &v : qAsConst(m_dm->Versuchsliste))
            lk->addItem(v.VERSUCHSNR, v.AUFTRAGKEY);
        lk->setCurrentIndex(aktuell.isEmpty() ? -1 : lk->findText(aktuell));
    }
    m_fuellen = false;
}

void TAdminAnbindung::versuchGewaehlt(int index)
{
    TParamPanel *panel = m_fenster->paramPanel();
    QComboBox *lk = panel->lookupVersuchsnr();
    if (m_wartung || panel->loading() || index < 0)
        return;
    const qint32 key = lk->itemData(index).toInt();
    if (key > 0 && key != panel->record().AUFTRAGKEY) {
        if (!AenderungenVerwerfenErlaubt()) {
            // The shown test stays, and so does its entry in the list.
            const QSignalBlocker sperre(lk);
            lk->setCurrentIndex(lk->findData(panel->record().AUFTRAGKEY));
            return;
        }
        VersuchLadenAnzeigen(key, true);
    }
    m_btnNeu->setEnabled(true);
    lk->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TAdminAnbindung::VersuchLadenAnzeigen(qint32 key, bool seitenwechsel, bool chartSeiteLaden)
{
    if (key == 0 || m_wartung)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    if (seitenwechsel)
        m_fenster->pageControl()->setCurrentIndex(SeiteVersuchsparameter);
    if (QWidget *b = m_fenster->findChild<QWidget *>(QStringLiteral("Btn_ExportAKK")))
        b->setEnabled(false);
    panel->setLoading(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Reloading the shown test keeps following it; another test starts with live off.
    const bool liveWeiter = m_live->an() && rec.AUFTRAGKEY == key;
    LadenBeenden ende { [this, panel, liveWeiter] {
        QApplication::restoreOverrideCursor();
        // Controls from the record, editable flag, layout pass, buttons; ends the loading state.
        panel->VersuchAngezeigt();
        // Live follows the test now shown.
        m_live->VersuchGeladen();
        if (liveWeiter)
            m_live->setAn(true);
        HideMsg();
    } };

    // Calibration series and chart data of the previous test go.
    m_kali = TKalibrierdaten();
    if (m_tabelle)
        TabelleSchliessen();
    if (!verbinden())
        VersuchskopfLeeren(rec);
    else
        m_dm->VersuchLaden(key, rec);
    if (rec.AUFTRAGKEY <= 0) {
        // Not found: the reset record is shown, and nothing of the previous test stays beside it
        // (charts, calibration and profile pages, statistics).
        m_seiten->kalibrierungZeigen();
        m_seiten->profilZeigen();
        m_fenster->ChartsLaden(rec, false);
        if (TWerteverlauf *w = m_fenster->werteverlauf())
            w->ShowChartData(w->chartDaten()); // limit lines included
        statistikZeigen();
        return;
    }

    // Compaction preset of the value history.
    const TAdminEinstellungen &ae = m_fenster->adminEinstellungen();
    const int faktor = VerdichtungVoreinstellung(
        rec.ANZAHLDATENSAETZE, ae.verdichten10, ae.verdichten100, ae.verdichten1000);
    if (faktor > 0) {
        if (auto *c = m_fenster->findChild<QAbstractButton *>(QStringLiteral("Ch_Verdichten")))
            c->setChecked(true);
        if (QObject *ed = m_fenster->findChild<QObject *>(QStringLiteral("Ed_Verdichten")))
            ed->setProperty("value", faktor);
    }
    if (auto *c = m_fenster->findChild<QAbstractButton *>(QStringLiteral("Ch_Zyklenbereich")))
        c->setChecked(true);
    m_verdichtungVoreinstellung = faktor;

    chartAuswahlSetzen();
    VersuchsdateienLaden(rec, m_kali);
    m_seiten->kalibrierungZeigen();
    m_seiten->profilZeigen();
    m_dm->ReferenzwerteLaden(rec);

    // Chart data: the value history and the cooling curves of the new test are marked not loaded
    // (compaction preset from its record count) and load when their page is shown.
    m_fenster->ChartsLaden(rec, chartSeiteLaden);

    statistikZeigen();
}

bool TAdminAnbindung::verbinden()
{
    FbDatabase &db = m_dm->Db();
    if (db.isConnected())
        return true;
    if (db.connect(m_dm->VerbindungsParameter()))
        return true;
    WriteProgramLog(4, QStringLiteral("Verbinden: ") + db.lastError());
    ShowError(db.lastError());
    return false;
}

const TBauteilArray<bool> &TAdminAnbindung::geraeteAuswahl() const
{
    return m_fenster->chartEinstellungen().bauteilFlag;
}

void TAdminAnbindung::chartAuswahlSetzen()
{
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    TBauteilArray<bool> &flag = m_fenster->chartEinstellungen().bauteilFlag;
    for (int nr : AktiveBauteile())
        flag[size_t(nr)] = rec.BELEGUNG_AKTUELL[size_t(nr)];
}

void TAdminAnbindung::statistikZeigen()
{
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    QStringList statistik;
    if (rec.AUFTRAGKEY > 0)
        m_dm->StatistikErstellen(rec.AUFTRAGKEY, statistik);
    QPlainTextEdit *memo = m_fenster->paramPanel()->statistikMemo();
    const bool l = m_fenster->paramPanel()->loading();
    m_fenster->paramPanel()->setLoading(true);
    memo->setPlainText(StatistikMemoZeilen(rec, statistik).join(QLatin1Char('\n')));
    m_fenster->paramPanel()->setLoading(l);
}

// ---------------------------------------------------------------------------------------------
// New test

void TAdminAnbindung::NeuerVersuch()
{
    if (m_wartung)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    // The first test of an empty database takes the values the panel shows.
    if (rec.AUFTRAGKEY <= 0)
        panel->AnzToRec();
    const qint32 bisher = rec.AUFTRAGKEY;

    TFoVersuchsnr dlg(m_fenster);
    dlg.edVersuchsnr()->clear();
    QString nr;
    for (;;) {
        if (dlg.exec() != QDialog::Accepted)
            return;
        nr = dlg.edVersuchsnr()->text();
        m_dm->VersuchslisteNeuLaden = true;
        m_dm->VersuchslisteLaden();
        const QString fehler = VersuchsnrPruefen(nr, m_dm->Versuchsliste);
        if (fehler.isEmpty())
            break;
        ShowError(fehler);
    }

    panel->setEditierbar(true);
    rec.AUFTRAGKEY = 0;
    rec.ANZAHLDATENSAETZE = 0;
    rec.ANZAHLZYKLENBISHER = 0;
    rec.VERSUCHSSTATUS = false;
    rec.KOMMENTAR.clear();
    rec.AENDERUNGSSTAND = QDateTime::currentDateTime();
    rec.VERSUCHSNR = nr;

    m_kali = TKalibrierdaten();
    m_seiten->kalibrierungZeigen();
    m_seiten->profilZeigen();
    chartAuswahlSetzen();
    // The new test has no value history or cooling curves yet: the chart pages are emptied.
    m_fenster->ChartsLaden(rec);
    if (m_tabelle)
        TabelleSchliessen();

    const bool angelegt = verbinden() && m_dm->VersuchSpeichern(rec, true);

    m_dm->VersuchslisteNeuLaden = true;
    QComboBox *lk = panel->lookupVersuchsnr();
    lk->setEnabled(true);
    VersuchslisteFuellen();
    for (const TAuftragsKeyID &v : qAsConst(m_dm->Versuchsliste))
        if (v.VERSUCHSNR.compare(nr, Qt::CaseInsensitive) == 0)
            rec.AUFTRAGKEY = v.AUFTRAGKEY;
    if (!angelegt || rec.AUFTRAGKEY <= 0) {
        // Without its row the new test cannot be saved later either: say so and show the test
        // it was to be copied from again.
        WriteProgramLog(4, QStringLiteral("Neuer Versuch ") + nr + QStringLiteral(" nicht angelegt"));
        ShowError(QStringLiteral("Neuer Versuch ") + nr + QStringLiteral(" wurde nicht angelegt."));
        rec.AUFTRAGKEY = 0;
        if (bisher > 0) {
            VersuchLadenAnzeigen(bisher, false);
            VersuchslisteFuellen();
        } else {
            panel->setLoading(true);
            panel->RecToAnz();
            panel->setLoading(false);
        }
        m_btnNeu->setEnabled(true);
        return;
    }
    {
        const QSignalBlocker sperre(lk);
        lk->setCurrentIndex(lk->findData(rec.AUFTRAGKEY));
    }
    panel->setLoading(true);
    panel->RecToAnz();
    panel->setLoading(false);
    statistikZeigen();
    panel->btnSpeichern()->setEnabled(false);
    panel->btnVerwerfen()->setEnabled(false);
    m_btnNeu->setEnabled(true);
    m_live->VersuchGeladen();
}

// ---------------------------------------------------------------------------------------------
// Reloading

bool TAdminAnbindung::AenderungenVerwerfenErlaubt()
{
    TParamPanel *panel = m_fenster->paramPanel();
    if (!panel->btnSpeichern()->isEnabled())
        return true; // nothing unsaved
    const bool ja = AskYesNoDefaultNo(
        QStringLiteral("Die Änderungen am Versuch %1 sind nicht gespeichert.\rÄnderungen verwerfen?")
            .arg(panel->record().VERSUCHSNR));
    WriteProgramLog(6,
        QStringLiteral("Ungespeicherte Änderungen am Versuch %1 %2")
            .arg(panel->record().VERSUCHSNR, ja ? QStringLiteral("verworfen") : QStringLiteral("behalten")));
    return ja;
}

void TAdminAnbindung::Neuladen()
{
    const qint32 key = m_fenster->paramPanel()->record().AUFTRAGKEY;
    if (m_wartung || key < 1)
        return;
    if (!AenderungenVerwerfenErlaubt())
        return;
    m_dm->DatenmengenSchliessen(true);
    // The shown chart page is loaded once, below.
    VersuchLadenAnzeigen(key, false, false);
    const int seite = m_fenster->pageControl()->currentIndex();
    if (seite == SeiteWerteverlauf || seite == SeiteAbkuehlkurven) {
        // The shown chart page loads its curves again.
        m_fenster->ChartseiteNeuLaden();
    } else if (seite == SeiteTabelle) {
        m_dm->DatenmengenSchliessen(true);
        verbinden();
        TabelleZeigen();
    }
}

// ---------------------------------------------------------------------------------------------
// Client watchdog

void TAdminAnbindung::WatchdogTimer()
{
    if (!m_fenster->aktiviert() || Terminating())
        return;
    auto *cw = m_fenster->findChild<QCheckBox *>(QStringLiteral("Clientwatchdog"));
    if (!cw || !cw->isChecked())
        return;
    // The client of this installation: a client started from another directory is not ours.
    const QString exe = Env().appDir + QStringLiteral("/Velka_Client");
    if (FindProcessByPath(exe) >= 0)
        return;
    QDir::setCurrent(Env().appDir);
    KindProzess::startDetached(exe, {}, Env().appDir);
}
