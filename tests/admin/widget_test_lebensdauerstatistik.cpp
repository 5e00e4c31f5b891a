// The page "Lebensdauer", part "Statistik", as a person reaches it: two stored tests at 80 K and
// 120 K whose devices stopped at supervision limits or survived; the Weibull fit of one test and
// the Coffin-Manson model of both equal R's survreg numbers (tests/auswertung/weibull_referenz.R,
// groups C80 and C); CSV export and picture through their dialogs; velka_auswertung on the same
// database.
#include "admin_fixtures.h"
#include "lebensdauerstatistik.h"
#include "processenv.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QDir>
#include <QTest>
#include <qwt_plot.h>

#include <cmath>

namespace {

::testing::AssertionResult wieR(double ist, double soll)
{
    if (std::abs(ist - soll) <= 5e-8 * std::abs(soll))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QString::number(ist, 'g', 15).toStdString() << " statt R "
                                         << QString::number(soll, 'g', 15).toStdString();
}

class AdminLebensdauerStatistik : public AdminFixture
{
protected:
    // One device per entry: cycles to its limit stop (ausfall) or to the end of the test. Cycle rows
    // every 500 cycles; ΔTj is the swing in the first tenth of life but for one outlier (+5 K) and
    // has grown by 15 K later, which the first-tenth median must not see; Tj,max = 40 °C + swing.
    void versuchSpeichern(const QString &nr, double swing, const QVector<QPair<int, bool>> &geraete)
    {
        const qint32 key = versuchAnlegen(nr);
        ASSERT_TRUE(db->startTransaction());
        FbQuery ins(*db,
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, "
                           "EREIGNIS, EREIGNISTEXT, DELTA_TVM, TVM_0) values (?, ?, ?, 1, ?, ?, ?, ?, ?)"));
        const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
        for (int i = 0; i < geraete.size(); ++i) {
            const int bauteil = i + 1;
            const int ende = geraete[i].first;
            int n = 0;
            for (int z = 500; z <= ende; z += 500, ++n) {
                const double dTj = z <= ende / 10 ? swing + (n == 3 ? 5 : 0) : swing + 15;
                ASSERT_TRUE(ins.exec(
                    { key, t0.addSecs(z), z, bauteil, 4, QStringLiteral("DZyklus"), dTj, 40 + swing }))
                    << ins.lastError().toStdString();
            }
            if (geraete[i].second) // the bench's limit stop of the device ("Delta tVM overflow")
                ASSERT_TRUE(ins.exec({ key, t0.addSecs(ende), ende, bauteil, 116,
                    QStringLiteral("Fehler Delta tVM overflow"), QVariant(), QVariant() }))
                    << ins.lastError().toStdString();
        }
        ASSERT_TRUE(db->commit());
    }

    void beideVersuche()
    {
        // R: tC, dC of weibull_referenz.R
        versuchSpeichern(QStringLiteral("LD-80"), 80,
            { { 52000, true }, { 61000, true }, { 70500, true }, { 78000, true }, { 90500, true },
                { 100000, false }, { 100000, false }, { 100000, false } });
        versuchSpeichern(QStringLiteral("LD-120"), 120,
            { { 14500, true }, { 17200, true }, { 19800, true }, { 22600, true }, { 25900, true },
                { 29800, true }, { 33100, true }, { 35000, false } });
    }

    QListWidgetItem *eintrag(QListWidget *liste, const QString &nr)
    {
        for (int i = 0; i < liste->count(); ++i)
            if (liste->item(i)->text().startsWith(nr + QLatin1String("  ")))
                return liste->item(i);
        return nullptr;
    }

    // Click on the test (it becomes current) and tick it with the space bar.
    void ankreuzen(QListWidget *liste, const QString &nr)
    {
        QListWidgetItem *it = eintrag(liste, nr);
        ASSERT_NE(it, nullptr) << nr.toStdString();
        QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, liste->visualItemRect(it).center());
        ASSERT_EQ(liste->currentItem(), it);
        QTest::keyClick(liste, Qt::Key_Space);
        ASSERT_EQ(it->checkState(), Qt::Checked);
    }

    QString zelle(QTableWidget *t, const QString &zeile, int spalte)
    {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0) && t->item(r, 0)->text() == zeile)
                return t->item(r, spalte) ? t->item(r, spalte)->text() : QString();
        return QStringLiteral("<keine Zeile %1>").arg(zeile);
    }

    static QString anzeige(double v)
    {
        return QString::number(v, 'g', 6).replace(QLatin1Char('.'), DecimalSeparator());
    }

    void dateiDialogBeantworten(const QString &pfad)
    {
        modalBeantworten([pfad](QWidget *w) {
            auto *d = qobject_cast<QFileDialog *>(w);
            ASSERT_NE(d, nullptr);
            // typed into the name field and confirmed with Enter, as a person does
            auto *ed = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(ed, nullptr);
            ed->selectAll();
            QTest::keyClicks(ed, pfad);
            QTest::keyClick(ed, Qt::Key_Return);
        });
    }
};

TEST_F(AdminLebensdauerStatistik, StatistikUeberDieSeiteWieR)
{
    datenmodulStarten();
    beideVersuche();
    fensterStarten();

    // The page "Lebensdauer" through its tab, the part "Statistik" inside it
    QTabWidget *seiten = window->pageControl();
    int index = -1;
    for (int i = 0; i < seiten->count(); ++i)
        if (seiten->tabText(i) == QLatin1String("Lebensdauer"))
            index = i;
    ASSERT_GE(index, 0);
    QTest::mouseClick(seiten->tabBar(), Qt::LeftButton, {}, seiten->tabBar()->tabRect(index).center());
    ASSERT_EQ(seiten->currentIndex(), index);
    auto *teile = seiten->currentWidget()->findChild<QTabWidget *>(QStringLiteral("LebensdauerTeile"));
    ASSERT_NE(teile, nullptr);
    int statistikIndex = -1;
    for (int i = 0; i < teile->count(); ++i)
        if (teile->tabText(i) == QLatin1String("Statistik"))
            statistikIndex = i;
    ASSERT_GE(statistikIndex, 0);
    QTest::mouseClick(teile->tabBar(), Qt::LeftButton, {}, teile->tabBar()->tabRect(statistikIndex).center());
    auto *statistik = qobject_cast<TLebensdauerStatistik *>(teile->currentWidget());
    ASSERT_NE(statistik, nullptr);
    ASSERT_TRUE(statistik->isVisible());

    // The tests with their swings (median of the first tenth: the later +15 K stays out)
    auto *liste = statistik->findChild<QListWidget *>(QStringLiteral("LW_Versuche"));
    ASSERT_NE(liste, nullptr);
    ASSERT_NE(eintrag(liste, QStringLiteral("LD-80")), nullptr);
    EXPECT_EQ(eintrag(liste, QStringLiteral("LD-80"))->text(),
        QStringLiteral("LD-80  (ΔTj 80,0 K, 8 Geräte, 5 Ausfälle)"));
    EXPECT_EQ(eintrag(liste, QStringLiteral("LD-120"))->text(),
        QStringLiteral("LD-120  (ΔTj 120 K, 8 Geräte, 7 Ausfälle)"));

    // No test chosen: an explanation, neither plot nor table
    auto *meldung = statistik->findChild<QLabel *>(QStringLiteral("Lab_Meldung"));
    ASSERT_NE(meldung, nullptr);
    EXPECT_TRUE(meldung->isVisible());
    EXPECT_TRUE(meldung->text().startsWith(QStringLiteral("Kein Versuch gewählt."))) << meldung->text().toStdString();
    for (const char *name : { "Plot_Weibull", "Plot_Lebensdauer", "Tab_Weibull", "Tab_Modell" }) {
        auto *w = statistik->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isVisible()) << name;
    }
    BildAblegen(statistik, QStringLiteral("statistik_ohne_versuch"));

    // One test: the Weibull fit of its devices (C80 of the R script)
    ankreuzen(liste, QStringLiteral("LD-80"));
    const auto &w = statistik->weibull();
    ASSERT_TRUE(w.ok()) << w.fit.fehler;
    EXPECT_TRUE(wieR(w.fit.loglik, -60.6018843485208));
    EXPECT_TRUE(wieR(w.form.wert, 3.5798735138237));
    EXPECT_TRUE(wieR(w.skala.wert, 98070.6738938157));
    EXPECT_TRUE(wieR(w.b10.wert, 52303.9526959913));
    EXPECT_TRUE(wieR(w.b10.unten, 34587.761219838));
    EXPECT_TRUE(wieR(w.b10.oben, 79094.5516894403));
    EXPECT_TRUE(wieR(w.b10LR.unten, 26848.0705260611));
    EXPECT_TRUE(wieR(w.b10LR.oben, 70720.2780491139));
    auto *tabelle = statistik->findChild<QTableWidget *>(QStringLiteral("Tab_Weibull"));
    EXPECT_EQ(zelle(tabelle, QStringLiteral("n"), 1), QStringLiteral("8"));
    EXPECT_EQ(zelle(tabelle, QStringLiteral("Ausfälle"), 1), QStringLiteral("5"));
    EXPECT_EQ(zelle(tabelle, QStringLiteral("Ausgesetzt"), 1), QStringLiteral("3"));
    // whole cycles, grouped by thousands
    EXPECT_EQ(zelle(tabelle, QStringLiteral("B10 [Zyklen]"), 1), QStringLiteral("52.304"));
    EXPECT_EQ(zelle(tabelle, QStringLiteral("B10 [Zyklen]"), 2), QStringLiteral("34.588 … 79.095"));
    EXPECT_EQ(zelle(tabelle, QStringLiteral("B10 [Zyklen]"), 3), QStringLiteral("26.848 … 70.720"));
    EXPECT_EQ(zelle(tabelle, QStringLiteral("Form β"), 1), QStringLiteral("3,58"));
    auto *weibullPlot = statistik->findChild<QwtPlot *>(QStringLiteral("Plot_Weibull"));
    ASSERT_NE(weibullPlot, nullptr);
    EXPECT_TRUE(weibullPlot->isVisible());
    EXPECT_EQ(
        weibullPlot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 5); // line, band ×2, failures, suspensions
    auto *lebensPlot = statistik->findChild<QwtPlot *>(QStringLiteral("Plot_Lebensdauer"));
    EXPECT_FALSE(lebensPlot->isVisible()); // one swing: no lifetime model
    // and the model table says why
    auto *modellTabelle = statistik->findChild<QTableWidget *>(QStringLiteral("Tab_Modell"));
    ASSERT_EQ(modellTabelle->rowCount(), 1);
    EXPECT_TRUE(modellTabelle->item(0, 0)->text().contains(QStringLiteral("mindestens zwei Temperaturhüben")))
        << modellTabelle->item(0, 0)->text().toStdString();
    BildAblegen(statistik, QStringLiteral("statistik_ein_versuch"));

    // Both tests: the Coffin-Manson exponent (C of the R script) and its plot
    ankreuzen(liste, QStringLiteral("LD-120"));
    const auto &m = statistik->modell();
    ASSERT_TRUE(m.ok) << m.fehler;
    EXPECT_TRUE(wieR(m.exponent.wert, 3.08895452816119));
    EXPECT_TRUE(wieR(m.exponent.unten, 2.40310553202315));
    EXPECT_TRUE(wieR(m.exponent.oben, 3.77480352429922));
    EXPECT_TRUE(wieR(m.form, 3.53057877617361));
    EXPECT_TRUE(wieR(m.fit.loglik, -134.435390057963));
    EXPECT_EQ(zelle(modellTabelle, QStringLiteral("n"), 1), QStringLiteral("3,089"));
    EXPECT_TRUE(lebensPlot->isVisible());
    BildAblegen(statistik, QStringLiteral("statistik_zwei_versuche"));

    // "abc" as the held Q: the model is not computed, with the held value or as 0, and says why;
    // choosing the model with Tj does not bring it back
    auto *festQ = statistik->findChild<QLineEdit *>(QStringLiteral("Ed_FestQ"));
    festQ->setFocus();
    festQ->selectAll();
    QTest::keyClicks(festQ, QStringLiteral("abc"));
    QTest::keyClick(festQ, Qt::Key_Return);
    EXPECT_FALSE(statistik->modell().ok);
    auto *modellWahl = statistik->findChild<QComboBox *>(QStringLiteral("CB_Modell"));
    modellWahl->setFocus();
    QTest::keyClick(modellWahl, Qt::Key_Down); // "mit Tj (Mittelwert)"
    ASSERT_EQ(modellWahl->currentIndex(), 1);
    EXPECT_FALSE(statistik->modell().ok);
    EXPECT_FALSE(lebensPlot->isVisible());
    EXPECT_TRUE(meldung->text().contains(QStringLiteral("Kein gültiger Zahlenwert in „Q fest“: abc")))
        << meldung->text().toStdString();
    ASSERT_EQ(modellTabelle->rowCount(), 1);
    EXPECT_TRUE(modellTabelle->item(0, 0)->text().contains(QStringLiteral("nicht berechnet")));
    BildAblegen(statistik, QStringLiteral("statistik_q_abc"));

    // With the mean junction temperature: two settings cannot carry it, it is held at the typed value
    festQ->setFocus();
    festQ->selectAll();
    QTest::keyClicks(festQ, QStringLiteral("1500"));
    QTest::keyClick(festQ, Qt::Key_Return);
    ASSERT_TRUE(statistik->modell().ok) << statistik->modell().fehler;
    EXPECT_EQ(zelle(modellTabelle, QStringLiteral("Q"), 2), QStringLiteral("fest"));
    // R: survreg(Surv(tC, dC) ~ log(dT) + offset(1500 / TK)), TK = 353.15 / 373.15 K
    EXPECT_TRUE(wieR(statistik->modell().exponent.wert, 2.52748639702342));

    // CSV export and the picture through their dialogs
    const QString csv = tmp.filePath(QStringLiteral("lebensdauer.csv"));
    dateiDialogBeantworten(csv);
    QTest::mouseClick(statistik->findChild<QPushButton *>(QStringLiteral("Btn_CsvExport")), Qt::LeftButton);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << csv.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count(QStringLiteral("Ausfall (Grenzwert)")), 12);
    EXPECT_EQ(text.count(QStringLiteral("ausgesetzt")), 4);
    EXPECT_TRUE(text.contains(QStringLiteral("B10"))) << text.toStdString();
    const QString bild = tmp.filePath(QStringLiteral("lebensdauer.png"));
    dateiDialogBeantworten(bild);
    QTest::mouseClick(statistik->findChild<QPushButton *>(QStringLiteral("Btn_Bild")), Qt::LeftButton);
    EXPECT_FALSE(QImage(bild).isNull());
}

TEST_F(AdminLebensdauerStatistik, KommandozeileAufDerDatenbank)
{
    datenmodulStarten();
    beideVersuche();
    const QString programm
        = qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung");
    const QString datei = Env().dataDir + QStringLiteral("/DB_VelkaAK.FDB");
    auto starte = [&](const QStringList &args, QString *err = nullptr) {
        QProcess p;
        p.start(programm, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        const QString aus = QString::fromUtf8(p.readAllStandardOutput());
        return qMakePair(p.exitCode(), aus);
    };
    auto wert = [](const QString &aus, const QString &key) {
        const QString letzte = aus.trimmed().split(QLatin1Char('\n')).last();
        for (const QString &w : letzte.split(QLatin1Char(' ')))
            if (w.startsWith(key + QLatin1Char('=')))
                return w.mid(key.size() + 1).toDouble();
        return std::nan("");
    };
    // the program opens the file beside the data module's connection
    QString err;
    auto r = starte({ QStringLiteral("weibull"), QStringLiteral("--db"), datei, QStringLiteral("--versuch"),
                        QStringLiteral("LD-80") },
        &err);
    ASSERT_EQ(r.first, 0) << err.toStdString();
    EXPECT_TRUE(wieR(wert(r.second, QStringLiteral("b10")), 52303.9526959913));
    EXPECT_TRUE(wieR(wert(r.second, QStringLiteral("b10_lr_u90")), 26848.0705260611));
    EXPECT_EQ(wert(r.second, QStringLiteral("ausfaelle")), 5);

    r = starte({ QStringLiteral("lebensmodell"), QStringLiteral("--db"), datei, QStringLiteral("--versuch"),
                   QStringLiteral("LD-80"), QStringLiteral("--versuch"), QStringLiteral("LD-120") },
        &err);
    ASSERT_EQ(r.first, 0) << err.toStdString();
    EXPECT_TRUE(wieR(wert(r.second, QStringLiteral("exponent")), 3.08895452816119));
    EXPECT_TRUE(wieR(wert(r.second, QStringLiteral("loglik")), -134.435390057963));

    r = starte({ QStringLiteral("weibull"), QStringLiteral("--db"), datei, QStringLiteral("--versuch"),
                   QStringLiteral("GIBTSNICHT") },
        &err);
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Versuch \"GIBTSNICHT\" nicht gefunden"))) << err.toStdString();

    // The report of the test with worn devices: the summary on page 1 holds the Weibull summary
    // (the numbers of the page above) and "Seite 1 von N"
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return;
    const QString pdf = tmp.filePath(QStringLiteral("ld80.pdf"));
    r = starte({ QStringLiteral("bericht"), QStringLiteral("--db"), datei, QStringLiteral("--versuch"),
                   QStringLiteral("LD-80"), QStringLiteral("--pdf"), pdf },
        &err);
    ASSERT_EQ(r.first, 0) << err.toStdString();
    QProcess t;
    t.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
            pdf, QStringLiteral("-") });
    ASSERT_TRUE(t.waitForFinished(30000));
    const QString seite1 = QString::fromUtf8(t.readAllStandardOutput());
    EXPECT_TRUE(seite1.contains(QStringLiteral("Zusammenfassung"))) << seite1.toStdString();
    EXPECT_TRUE(seite1.contains(QRegularExpression(QStringLiteral("Seite 1 von \\d+"))));
    // (cells wrap in the layout text, the last word of a name below its value: compared without
    // white space)
    const QString kompakt = QString(seite1).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(kompakt.contains(QStringLiteral("Bauteile/Ausfälle/8/5/3"))) << seite1.toStdString();
    // B10 with its Wald interval as R gives them (52303,95 [34587,76 … 79094,55]), in whole cycles
    EXPECT_TRUE(kompakt.contains(QStringLiteral("B10[Zyklen](90%)52.304[34.588…79.095]"))) << seite1.toStdString();
    EXPECT_TRUE(kompakt.contains(QStringLiteral("Formβ(90%)3,58[")));
    const QString dir = qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-png"), pdf, dir + QStringLiteral("/bericht_ld80") });
}

} // namespace
