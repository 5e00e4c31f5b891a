/*
 * Places page contents into the main window's page control and builds the value history and
 * cooling curves into it. The value history reads the device type and chip temperature live from
 * the parameter panel's fields and applies its display again on the panel's layout pass. Its
 * applied flags are passed on to the cooling curves, and the calibration and profile pages are
 * redrawn whenever they become current.
 */
#include "chartseiten.h"
#include "zeitbasis.h"

#include "abkuehlkurven.h"
#include "chartausgabe.h"
#include "chartwerkzeug.h"
#include "charteinstellungen.h"
#include "fosetupcharts.h"
#include "hauptfenster.h"
#include "parampanel.h"
#include "werteverlauf.h"

#include <QComboBox>
#include <QDate>
#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qwt_plot.h>

bool SeiteFuellen(QTabWidget *seiten, const QString &seitenName, QWidget *inhalt)
{
    // Any page of that name below the page control counts; without a page or content nothing
    // changes and false is returned.
    QWidget *seite = seiten ? seiten->findChild<QWidget *>(seitenName) : nullptr;
    if (!seite || !inhalt)
        return false;
    QLayout *l = seite->layout();
    if (!l) {
        l = new QVBoxLayout(seite);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Existing widgets are deleted with their items, so calling again replaces the content.
    while (QLayoutItem *it = l->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    l->addWidget(inhalt);
    return true;
}

TChartSeiten ChartSeitenAufbauen(TVelkaHauptfenster *fenster, TChartEinstellungen &e,
    const std::function<void(TWerteverlauf *)> &programmTeil)
{
    const bool admin = e.admin;
    TChartSeiten s;
    LoadChartSettings(e);
    TWerteverlauf *werte = new TWerteverlauf(admin, e);
    s.werte = werte;
    werte->setKopf(&fenster->paramPanel()->record());
    if (programmTeil)
        programmTeil(werte);
    SeiteFuellen(fenster->pageControl(), QStringLiteral("Tab_Werteverlauf"), werte);
    // The layout pass of the parameters applies the chart display: a changed device type (no gate
    // chart for a diode) or chip temperature (diode series) re-arranges the page at once.
    TParamPanel *panel = fenster->paramPanel();
    // art changes only when the combo has a selection and its item data parse as an integer: data
    // 3 gives 3, while empty data leave art as it was. panel is held by pointer and must outlive
    // the page.
    werte->feldWerte = [panel](int &art, int &chip) {
        if (QComboBox *b = panel->pick(QStringLiteral("Ed_Bauteilart"))) {
            bool ok = false;
            const int a = b->currentData().toString().toInt(&ok);
            if (ok && b->currentIndex() >= 0)
                art = a;
        }
        // The chip temperature is the combo's index, taken only when chip-temperature selection is
        // enabled and an item is selected.
        if (ProgrammOptionen().Use_ChiptempAuswahl)
            if (QComboBox *c = panel->pick(QStringLiteral("Ed_Chiptemp")))
                if (c->currentIndex() >= 0)
                    chip = c->currentIndex();
    };
    QObject::connect(panel, &TParamPanel::limitLinienAktualisieren, werte, &TWerteverlauf::ApplyChartDisplay);
    werte->SerienErzeugen();
    werte->ApplyChartDisplay();
    QObject::connect(werte, &TWerteverlauf::einstellungenGeaendert, fenster, [&e] { SaveChartSettings(e); });

    s.akk = new TAbkuehlkurven(admin, e);
    s.akk->setKopf(&fenster->paramPanel()->record());
    s.akk->setZeitbasis(AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad()));
    SeiteFuellen(fenster->pageControl(), QStringLiteral("Tab_Abkuehlkurven"), s.akk);
    s.akk->SerienErzeugen();
    // Device flags and colours set on the value history reach the cooling curves at once.
    QObject::connect(werte, &TWerteverlauf::anzeigeAngewandt, s.akk, &TAbkuehlkurven::GeraeteUebernehmen);
    ChartAusgabeVerbinden(fenster->mainPopup(), admin, fenster->pageControl(), s.werte, s.akk, e,
        [fenster] { return fenster->paramPanel()->record().VERSUCHSNR; });
    GrafikSetupVerbinden(fenster->mainPopup(), admin, s.werte, s.akk, e);
    // The calibration and profile pages are filled later by the program's wiring; they take the
    // chart settings whenever they are shown.
    QObject::connect(fenster->pageControl(), &QTabWidget::currentChanged, fenster, [fenster, &e](int) {
        const QWidget *seite = fenster->pageControl()->currentWidget();
        const QString name = seite ? seite->objectName() : QString();
        // Other pages do nothing; both pages are redrawn on every switch to them, for the current
        // record's test number.
        if (name == QLatin1String("Tab_Kalibrierdaten") || name == QLatin1String("Tab_Profil"))
            KaliProfilChartsDarstellen(fenster, e, fenster->paramPanel()->record().VERSUCHSNR);
    });
    return s;
}
