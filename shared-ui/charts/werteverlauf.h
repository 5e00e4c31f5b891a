#pragma once
// The page "Werteverlauf": six stacked value-history charts Chart1 … Chart6 with two value axes
// each and one shared horizontal axis, the series catalogue of the configured devices, strings and
// cooling system, the display flags, titles and limit lines. The admin variant shows a stored test
// against the cycle number, with the cycle-range and compaction panel above the charts; the client
// variant draws the live points of the bench against the bench time in a sliding window.
#include "chartdaten.h"
#include "charteinstellungen.h"
#include "chartuebersicht.h"
#include "messdatenleser.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <qwt_plot.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class QThread;
class FbDatabase;
class QwtPlotIntervalCurve;
class QwtPlotZoomer;
class TChartKurve;
class TDMVelka;

// One live point of the bench (series title prefix, temperature channel, device or string number).
struct TLivePunkt {
    QString serie;
    QString kanal;
    int index = 0;
    double wert = 0;
};

// The client's sliding time window (day counts; one hour is 1/24).
struct TZeitfenster {
    double S = 0, E = 0, L = 0;
    int H = 12; // hours shown
};
// Moves the window after new data at L: grows in the steps 1, 2, 3, 6, 9, 12 hours (only those
// below H) until it spans H hours, then moves in whole hours. Returns whether E changed;
// *loeschen tells that points before S are to be deleted.
bool ZeitfensterWeiter(TZeitfenster &f, bool *loeschen);

class TWerteverlauf : public QWidget
{
    Q_OBJECT
public:
    TWerteverlauf(bool admin, TChartEinstellungen &einst, QWidget *parent = nullptr);
    ~TWerteverlauf() override;

    // The window's displayed test (its header record) and data module (admin: chart loading).
    void setKopf(TVersuchskopfDaten *kopf) { m_kopf = kopf; }
    const TVersuchskopfDaten *kopf() const { return m_kopf; }
    // The window's chart settings (device flags, colours, axes), shared with the other chart pages.
    const TChartEinstellungen &einstellungen() const { return m_e; }
    void setDatenmodul(TDMVelka *dm) { m_dm = dm; }
    // Delay timers of the admin window (cycle range, compaction).
    void setTimer(QTimer *spin, QTimer *verdichten);

    // Creates the series of the configured devices, strings and the cooling system (once).
    void SerienErzeugen();
    void ArrangeValueCharts();
    void ApplyChartDisplay();
    // All display flags on; achsen: the value axes become automatic as "Automatic_Skalierung_bei_Reset"
    // asks.
    void ShowAllCurves(bool achsen = true);
    // The device type and chip temperature as the parameter fields show them (before they reach the
    // record); unset: the record's.
    std::function<void(int &bauteilart, int &chipTemp)> feldWerte;
    // The limit lines follow the supervision set-up of the test (the panel's layout pass asks).
    void LimitLinienAktualisieren();
    // Device flags from the devices of a loaded test.
    void geraeteWaehlen(const TBauteilArray<bool> &belegt);
    QwtPlot *chart(int k) const { return m_charts[size_t(k)]; }
    TChartKurve *serie(const QString &titel) const { return m_nachTitel.value(titel); }
    TChartKurve *grenzlinie(const QString &name) const { return m_grenz.value(name.toLower()); }
    QwtPlot *aktuellerChart() const { return m_aktuell; }
    TChartDaten &chartDaten() { return m_cd; }

    // ---- Admin --------------------------------------------------------------------------------------
    // A test was loaded: chart data not loaded, compaction preset from the stored-record count.
    void VersuchGeladen();
    // Loads the chart data when they are not loaded yet (the page calls it when shown).
    void SeiteGezeigt();
    // Loads again with the factor of the panel (reloading, compaction change).
    void NeuLaden();
    void ShowChartData(const TChartDaten &cd);
    void InitCycleRange();
    void ApplyCycleRange();
    int rangeStart() const { return m_start; }
    int rangeEnde() const { return m_ende; }
    QSpinBox *spin(const QString &name) const;
    QCheckBox *check(const QString &name) const;
    // A running test: the rows stored since the last look are read and their points appended to
    // the curves already shown (the arrays grow, nothing is loaded again); a cycle range that
    // showed the latest cycles moves along. Rows added, or -1 with *fehler (the rows read before
    // the error are shown). Nothing happens while the chart data are not loaded.
    int LiveNachladen(QString *fehler);
    // The live check box "Ch_Live" and its status label "Lab_Live" of the cycle-range panel.
    QCheckBox *liveBox() const { return m_live; }
    QLabel *liveLabel() const { return m_liveLabel; }
    // A long test with a complete summary pyramid is shown from it: at a zoom where a pixel column
    // covers many cycles each block is a point (its mean) with the band of its lowest and highest
    // value, at the finest level with at most UebersichtHoechstens blocks in the visible range;
    // below UebersichtPunkte blocks of the finest level the rows of that range are
    // read (compacted as "Verdichten über" asks). Zooming, the cycle range and panning fetch the
    // visible range (and half a range either side) in the background; the picture shown stays
    // until the new one is there.
    static constexpr int UebersichtPunkte = 500;
    static constexpr int UebersichtHoechstens = 4000;
    bool uebersichtAktiv() const { return m_uebersicht; }
    // Level of the points shown (0: rows) and the cycles fetched.
    int gezeigteStufe() const { return m_huelle.stufe; }
    qint32 geholtVon() const { return m_geholtVon; }
    qint32 geholtBis() const { return m_geholtBis; }
    bool holtGerade() const { return m_holer != nullptr || m_abrufGeplant; }
    // The band of a series (nullptr while none is shown).
    QwtPlotIntervalCurve *huelle(const QString &titel) const;

    // ---- Client -------------------------------------------------------------------------------------
    void punkteAnhaengen(const QDateTime &zeit, const QVector<TLivePunkt> &punkte);
    void AdvanceTimeWindow(const QDateTime &benchZeit);
    // true when the curves were emptied (forced, or the operator said yes).
    bool ClearValueHistory(bool erzwungen);
    const TZeitfenster &zeitfenster() const { return m_fenster; }
    void setStunden(int h) { m_fenster.H = qMax(1, h); }
    // Live redraws so far (at most 25 per second), and how many of them redrew a chart whole (an
    // axis changed) instead of drawing only the new points.
    int neuzeichnungen() const { return m_neuzeichnungen; }
    int vollbilder() const { return m_vollbilder; }
    // Why: 0 the time window moved or points were dropped, 1 an automatic axis had to grow,
    // 2 the chart had no drawing to add to.
    // (3: of 2, because points were replaced since the last drawing).
    int vollbilder(int grund) const { return m_vollbildGrund[size_t(qBound(0, grund, 3))]; }
    // Points held by all live series.
    qint64 punkteGehalten() const;
    // Bench hours between the earliest and the latest point the value-history series hold.
    double stundenGehalten() const;
    // Replots every visible chart at once.
    void alleNeuZeichnen();

signals:
    // The display flags or axes changed through the page (the window saves the chart settings).
    void einstellungenGeaendert();
    // An axis of a chart was clicked (axis id of QwtPlot) at a global position.
    void achseGeklickt(QwtPlot *chart, int achse, const QPoint &global);
    void chartDoppelklick(QwtPlot *chart);
    // The display flags and colours were applied (the other chart pages follow them).
    void anzeigeAngewandt();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct Serie {
        TChartKurve *kurve = nullptr;
        int chart = 0, achse = 0;
        int bauteil = 0, strang = 0; // one of them, or neither for the cooling system
        int index = 0; // array of TKanaldaten / TStrangDaten / TKuehlsysDaten
        int flag = 0; // quantity flag of the chart
        bool diode = false;
    };
    void panelAufbauen();
    QwtPlot *chartAufbauen(int k);
    TChartKurve *kurveAnlegen(int chart, int achse, const QString &titel, const QColor &farbe);
    void spinGeaendert(QSpinBox *welcher);
    void spinTimerAbgelaufen();
    void zyklenbereichGeklickt();
    void verdichtenGeaendert();
    void verdichtenTimerAbgelaufen();
    bool laden(int &faktor);
    // The limit lines of the record (two points each, from the first to the last cycle).
    void grenzlinienFuettern(const TChartDaten &cd);
    // The factor the panel asks for: "Ed_Verdichten" when "Verdichten über" is checked and above 1.
    int panelFaktor() const;
    void ladenMitPanelFaktor(int faktor);
    int panelHoehe() const;
    void neuZeichnenPlanen();
    void neuZeichnenAbgelaufen();
    // The new points of every shown curve of the chart drawn into its canvas as they are (no
    // replot); false when the chart has no drawing to add to.
    bool neuePunkteZeichnen(QwtPlot *p);
    // An automatic value axis would change with the points now held.
    bool achseMussNeu(QwtPlot *p) const;
    void bauteilartUndChip(int &art, int &chip) const;
    bool alleAnzeigeFlags() const;
    void zoomGeaendert(int k, const QRectF &r);
    void grenzlinienAnzeigen();
    void achsenDialog(QwtPlot *c, int achse, const QPoint &global);
    // Overview of a long test from its summary pyramid.
    void pyramideSicherstellen();
    bool uebersichtVorbereiten();
    void uebersichtLaden();
    void bereichAnfordern(double von, double bis);
    void abrufStarten();
    void bereichUebernehmen(const TChartDaten &cd, const TChartHuelle &h, qint32 von, qint32 bis, int stufe);
    void seriendatenFuettern();
    void huellenFuettern();
    void huellenSichtbarkeit();

    bool m_admin;
    TChartEinstellungen &m_e;
    TVersuchskopfDaten *m_kopf = nullptr;
    TDMVelka *m_dm = nullptr;
    TChartDaten m_cd;
    QWidget *m_panel = nullptr;
    std::array<QwtPlot *, 7> m_charts {};
    std::array<QwtPlotZoomer *, 7> m_zoomer {};
    bool m_alleFlagsZuletzt = false; // admin: the display flags were all on at the last display pass
    QVector<Serie> m_serien;
    QHash<QString, TChartKurve *> m_nachTitel;
    QHash<QString, TChartKurve *> m_grenz; // limit lines by lower-case name
    bool m_serienErzeugt = false;
    QPointer<QwtPlot> m_aktuell;
    bool m_zoomSync = false;

    // Admin cycle range
    int m_start = 0, m_ende = 0;
    bool m_guard = false, m_laedt = false, m_ladenAbgebrochen = false;
    QPointer<QTimer> m_spinTimer, m_verdichtenTimer;
    TChartNachlauf m_nachlauf; // the open pass of the last full load (a running test)
    QCheckBox *m_live = nullptr;
    QLabel *m_liveLabel = nullptr;
    // Overview from the summary pyramid
    bool m_uebersicht = false;
    TChartHuelle m_huelle;
    QVector<QwtPlotIntervalCurve *> m_huellen; // by series, created when first needed
    qint32 m_testErster = 0, m_testLetzter = 0;
    int m_testZeilen = 0;
    qint32 m_geholtVon = 0, m_geholtBis = -1, m_gewuenschtVon = 0, m_gewuenschtBis = -1;
    int m_geholtStufe = -1, m_geholtFaktor = 0;
    QThread *m_holer = nullptr;
    bool m_abrufGeplant = false;
    QTimer *m_abrufTimer = nullptr;
    std::shared_ptr<FbDatabase> m_holDb; // the fetching thread's own attachment
    int m_abrufNr = 0;

    // Client time window
    TZeitfenster m_fenster;
    QTimer *m_neuZeichnen = nullptr;
    std::array<bool, 7> m_geaendert {};
    std::array<bool, 7> m_vollNeu {}; // the chart must be redrawn whole (axis or points dropped)
    int m_neuzeichnungen = 0, m_vollbilder = 0;
    std::array<int, 4> m_vollbildGrund {};
};
