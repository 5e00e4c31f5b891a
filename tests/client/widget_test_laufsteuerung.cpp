// Run control and the status area of the client window against the simulator: what the parameter
// upload carries, the documentation question before it, the refused load current, the status
// strip and its redraw rate.
#include "client_fixture.h"
#include "einstellungsumzug.h"
#include "numedit.h"
#include "platform/processes.h"
#include "statusleiste.h"
#include "tfodoku.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Answers the documentation question as soon as it shows, through its fields and buttons.
void dokuBeantworten(TBenchAnbindung *b, std::function<void(TFoDoku *)> antwort)
{
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, b, antwort] {
        TFoDoku *d = b->dokuForm();
        if (d && d->isVisible()) {
            t->stop();
            t->deleteLater();
            antwort(d);
        }
    });
    t->start(20);
}

// The commands of one letter the simulator logged since the last call.
QStringList befehle(QProcess &sim, QString &log, const QString &praefix)
{
    log += QString::fromLocal8Bit(sim.readAllStandardError());
    QStringList out;
    for (const QString &z : log.split(QLatin1Char('\n')))
        if (z.contains(QStringLiteral("in  ") + praefix))
            out << z.mid(z.indexOf(QStringLiteral("in  ")) + 4).trimmed();
    return out;
}

class Laufsteuerung : public ClientBench
{
protected:
    Laufsteuerung() { iniZusatz = QStringLiteral("[Velka]\r\nDokumentieren_P=1\r\n"); }

    qint32 testLaden()
    {
        const qint32 key = testAnlegen();
        versuchWaehlen(QStringLiteral("LIVE-1"));
        EXPECT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
        return key;
    }
};

} // namespace

TEST_F(Laufsteuerung, ParameterUploadCarriesTimeBasePreheatAndItsDocumentation)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    EXPECT_EQ(link->abtastzeiten.size(), 250);
    const qint32 key = testLaden();
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));

    // The operator ticks "vorheizen" and sends; the documentation question is answered by typing.
    QCheckBox *vorheizen = window->paramPanel()->check(QStringLiteral("Ch_vorheizen"));
    ASSERT_TRUE(vorheizen);
    window->pageControl()->setCurrentIndex(0);
    QTest::mouseClick(vorheizen, Qt::LeftButton, {}, QPoint(5, vorheizen->height() / 2));
    ASSERT_TRUE(vorheizen->isChecked());
    dokuBeantworten(window->benchAnbindung(), [](TFoDoku *d) {
        QTest::keyClicks(d->edDoku(), QStringLiteral("Gatetreiber getauscht"));
        QTest::keyClicks(d->edStrang(), QStringLiteral("2"));
        QTest::keyClicks(d->edElement(), QStringLiteral("x"));
        QTest::keyClick(d->edDoku(), Qt::Key_Return);
    });
    senden->click();
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key; }, 8000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(
        window->benchAnbindung()->dokuForm()->windowTitle().endsWith(QStringLiteral("PARAMETER SENDEN")));

    QString log;
    const QStringList m = befehle(sim, log, QStringLiteral("M"));
    ASSERT_EQ(m.size(), 1);
    QString mText = m.first().mid(1);
    mText.chop(mText.endsWith(QLatin1Char(';')) ? 1 : 0);
    const QStringList mf = mText.split(QLatin1Char(','));
    ASSERT_EQ(mf.size(), 2 + 250) << m.first().left(200).toStdString();
    EXPECT_EQ(mf.at(0).toInt(), key);
    EXPECT_EQ(mf.at(1), QStringLiteral("250"));
    for (int i = 3; i < mf.size(); ++i) // strictly increasing after scaling: no two times collapse
        if (i != 202) // the scale changes from 1/10000 s to 1/100 s at the 201st time
            EXPECT_GT(mf.at(i).toLongLong(), mf.at(i - 1).toLongLong()) << i;
    const QStringList p = befehle(sim, log, QStringLiteral("P"));
    ASSERT_EQ(p.size(), 1);
    const QStringList pf = p.first().mid(1).split(QLatin1Char(','));
    ASSERT_GT(pf.size(), 88);
    EXPECT_EQ(pf.at(87), QStringLiteral("1")) << "field 88 carries the preheat box";
    // A settings file without the cooling-system codes gets one code per entry of the pick field.
    EXPECT_EQ(pf.at(5), QStringLiteral("0"));
    {
        CloseIni();
        QFile ini(Env().iniPath);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("ED_Kuehlsystem_SPSValues=0,1\r\n"));
    }

    // The note: a comment line and a documentation row (string 2, element not a number = 0).
    const TVersuchskopfDaten &rec = window->paramPanel()->record();
    EXPECT_TRUE(rec.KOMMENTAR.contains(QStringLiteral(" - Zyklus:        0 - Gatetreiber getauscht")))
        << rec.KOMMENTAR.toStdString();
    {
        FbQuery q(dm->Db(),
            QStringLiteral("select STRANG, BAUTEILNR, EREIGNISTEXT from MESSDATEN where AUFTRAGKEY = ? and "
                           "EREIGNIS = 0"));
        ASSERT_TRUE(q.exec({ key }));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
        EXPECT_EQ(q.value(1).toInt(), 0);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("Gatetreiber getauscht"));
        q.close();
    }

    // "Aktion abbrechen": the same test shows the last note again; nothing is sent or stored.
    QString vorgabe;
    dokuBeantworten(window->benchAnbindung(), [&vorgabe](TFoDoku *d) {
        vorgabe = d->edDoku()->text();
        QTest::mouseClick(d->btnAbbrechen(), Qt::LeftButton);
    });
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));
    senden->click();
    EXPECT_EQ(vorgabe, QStringLiteral("Gatetreiber getauscht"));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(befehle(sim, log, QStringLiteral("P")).size(), 1);
    EXPECT_EQ(befehle(sim, log, QStringLiteral("M")).size(), 1);
    EXPECT_EQ(senden->palette().color(QPalette::ButtonText), QColor(Qt::black));

    // "keine Doku" sends without a row; a gate voltage the bench reports reaches the grid and the
    // header, so the next "G" carries it.
    dokuBeantworten(
        window->benchAnbindung(), [](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
    senden->click();
    ASSERT_TRUE(waitFor([&] { return befehle(sim, log, QStringLiteral("P")).size() == 2; }, 5000));
    {
        FbQuery q(
            dm->Db(), QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 0"));
        ASSERT_TRUE(q.exec({ key }));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        q.close();
    }
}

TEST_F(Laufsteuerung, RefusedLoadCurrentReturnsToTheField)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    const qint32 key = testLaden();
    TVersuchskopfDaten &rec = window->paramPanel()->record();
    rec.LASTSTROM = 150; // above the confirmation threshold of 100 A
    window->paramPanel()->RecToAnz();
    window->pageControl()->setCurrentIndex(2);
    prompt.yesNoAnswers = { false };
    dokuBeantworten(
        window->benchAnbindung(), [](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));
    senden->click();
    EXPECT_TRUE(prompt.texts(QStringLiteral("ask"))
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral("LASTSTROM beträgt 150")));
    EXPECT_EQ(window->pageControl()->currentIndex(), 0);
    TNumEdit *ls = window->paramPanel()->num(QStringLiteral("Ed_Laststrom"));
    EXPECT_EQ(ls->value(), 0.0);
    EXPECT_TRUE(window->focusWidget() == ls || ls->isAncestorOf(window->focusWidget()));
    waitFor([] { return false; }, 300);
    QString log;
    EXPECT_TRUE(befehle(sim, log, QStringLiteral("P")).isEmpty());
    EXPECT_NE(link->benchKey(), key);
}

TEST_F(Laufsteuerung, StatusStripFollowsTheBenchAtMost25TimesASecond)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    TStatusleiste *leiste = window->benchAnbindung()->statusleiste();
    ASSERT_TRUE(leiste);
    QTableWidget *grid = leiste->statusAnzeige();
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("DSCOUNTER"));
    EXPECT_EQ(grid->item(0, 9)->text(), QStringLiteral("Temp Totzweig"));
    EXPECT_EQ(leiste->uhrzeit()->text(), QStringLiteral("--:--"));
    ASSERT_TRUE(waitFor([&] { return link->linkUp() && leiste->uhrzeit()->isEnabled(); }, 5000));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(leiste->uhrzeit()->text()).hasMatch())
        << leiste->uhrzeit()->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return grid->item(1, 5)->text().endsWith(QStringLiteral(" °C")); }, 3000));
    EXPECT_TRUE(grid->item(1, 3)->text().endsWith(QStringLiteral(" A")));
    EXPECT_EQ(grid->item(1, 8)->text(), QStringLiteral("2")); // power supplies of the simulator
    EXPECT_FALSE(leiste->canstatus()->text().isEmpty());
    // The grid has the colour of the status label.
    auto *status = window->findChild<QLabel *>(QStringLiteral("LabStatus"));
    EXPECT_EQ(grid->palette().color(QPalette::Base), status->palette().color(QPalette::Window));
    // String values and the activity mark.
    auto *vorlauf = window->findChild<QLineEdit *>(QStringLiteral("Temp_Vorlauf1"));
    ASSERT_TRUE(vorlauf);
    EXPECT_TRUE(waitFor([&] { return vorlauf->text().endsWith(QStringLiteral(" °C")); }, 3000));
    const QString lt = leiste->lt()->text();
    EXPECT_TRUE(waitFor([&] { return leiste->lt()->text() != lt; }, 1000));

    // Redraws over two seconds of polling: capped, but the display keeps up.
    int zSaetze = 0;
    QObject::connect(link, &BenchLink::liveValuesChanged, [&](int) { ++zSaetze; });
    const int vorher = window->benchAnbindung()->anzahlAnzeigen();
    waitFor([] { return false; }, 2000);
    const int redraws = window->benchAnbindung()->anzahlAnzeigen() - vorher;
    EXPECT_LE(redraws, 2 * 25 + 2);
    EXPECT_GT(redraws, 5);
    EXPECT_GT(zSaetze, redraws);
    std::printf("status records %d, redraws %d in 2 s\n", zSaetze, redraws);

    // The bench goes away: clock "--:--" and disabled.
    sim.kill();
    sim.waitForFinished(3000);
    ASSERT_TRUE(waitFor([&] { return !leiste->uhrzeit()->isEnabled(); }, 5000));
    EXPECT_EQ(leiste->uhrzeit()->text(), QStringLiteral("--:--"));
    EXPECT_EQ(grid->palette().color(QPalette::Base), QColor(255, 0, 0));
}

TEST_F(Laufsteuerung, WhileTheChangeNoteIsAskedNoRunButtonActs)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    const qint32 key = testLaden();
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    QPushButton *abmelden = window->button(QStringLiteral("BtnVersuchabmelden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));
    dokuBeantworten(
        window->benchAnbindung(), [](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
    senden->click();
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key; }, 8000));
    ASSERT_TRUE(waitFor([&] { return abmelden->isEnabled() && senden->isEnabled(); }, 3000));

    // The question of a second upload is open: the operator tries to sign the test off by the
    // button and by Alt+B, and a status record or two arrive meanwhile. Then the upload is aborted.
    bool waehrendAktiv = true, beantwortet = false;
    dokuBeantworten(window->benchAnbindung(), [&](TFoDoku *d) {
        waehrendAktiv = abmelden->isEnabled() || senden->isEnabled();
        QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier);
        abmelden->click();
        window->benchAnbindung()->BtnVersuchabmdeldenClick();
        QTest::qWait(600);
        waehrendAktiv = waehrendAktiv || abmelden->isEnabled() || senden->isEnabled();
        QTest::mouseClick(d->btnAbbrechen(), Qt::LeftButton);
        beantwortet = true;
    });
    senden->click(); // a click while a record is being received runs at the next poll tick
    ASSERT_TRUE(waitFor([&] { return beantwortet; }, 8000));
    EXPECT_FALSE(waehrendAktiv) << "run buttons enabled while the question was open";
    waitFor([] { return false; }, 500);
    QString log;
    EXPECT_TRUE(befehle(sim, log, QStringLiteral("B")).isEmpty()) << log.right(400).toStdString();
    EXPECT_EQ(link->benchKey(), key) << "the test is still on the bench";
    // Answered: the buttons are back.
    EXPECT_TRUE(waitFor([&] { return abmelden->isEnabled() && senden->isEnabled(); }, 3000));
}

class OhneDoku : public Laufsteuerung
{
protected:
    OhneDoku() { iniZusatz = QStringLiteral("[Velka]\r\nDokumentieren_P=0\r\n"); }
};

TEST_F(OhneDoku, AnUnreadableCommentIsReportedAndTheParametersAreStillSent)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    const qint32 key = testLaden();
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));
    // The window's own database connection is ended by the database (an administrator, a server
    // restart): the comment cannot be read again.
    qint64 id = 0;
    {
        FbQuery q(dm->Db(), QStringLiteral("select current_connection from rdb$database"));
        ASSERT_TRUE(q.exec() && q.next());
        id = q.value(0).toLongLong();
        q.close();
    }
    FbDatabase andere;
    ASSERT_TRUE(andere.connect(dm->VerbindungsParameter())) << andere.lastError().toStdString();
    ASSERT_TRUE(
        andere.execute(QStringLiteral("delete from mon$attachments where mon$attachment_id = ?"), { id }))
        << andere.lastError().toStdString();
    andere.disconnect();
    prompt.clear();
    senden->click();
    EXPECT_TRUE(waitFor([&] { return link->benchKey() == key; }, 8000)) << "the parameters were not sent";
    QString log;
    EXPECT_EQ(befehle(sim, log, QStringLiteral("P")).size(), 1);
    bool gemeldet = false;
    for (const QString &t : prompt.texts(QStringLiteral("error")))
        gemeldet = gemeldet || t.startsWith(QStringLiteral("Fehler beim Lesen (Kommentar)"));
    EXPECT_TRUE(gemeldet) << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
}

class OhneZeitbasis : public Laufsteuerung
{
protected:
    OhneZeitbasis() { zeitbasisMitliefern = false; }
};

TEST_F(OhneZeitbasis, MissingTimeBaseIsReportedOnce)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    EXPECT_TRUE(link->abtastzeiten.isEmpty());
    testLaden();
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    for (int i = 0; i < 2; ++i) {
        dokuBeantworten(window->benchAnbindung(),
            [](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
        ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));
        senden->click();
    }
    int meldungen = 0;
    for (const QString &t : prompt.texts(QStringLiteral("error")))
        meldungen += t.contains(QStringLiteral("Abkuehlkurve_T.csv")) ? 1 : 0;
    EXPECT_EQ(meldungen, 1) << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
}

TEST_F(Laufsteuerung, LoggingPageMirrorsTheLogAndAFailedAdminStartIsReported)
{
    Env().debugModus = true; // the page "Logging" is there in debug mode
    programmStarten();
    Env().debugModus = false;
    EXPECT_TRUE(window->pageControl()->isTabVisible(7));
    auto *liste = window->findChild<QPlainTextEdit *>(QStringLiteral("Debuglisting"));
    auto *aktiv = window->findChild<QCheckBox *>(QStringLiteral("CH_Protokollaktiv"));
    ASSERT_TRUE(liste && aktiv);
    WriteProgramLog(6, QStringLiteral("Zeile für die Liste"));
    EXPECT_TRUE(
        waitFor([&] { return liste->toPlainText().contains(QStringLiteral("Zeile für die Liste")); }, 2000));
    for (int i = 0; i < 100; ++i)
        WriteProgramLog(6, QStringLiteral("Fülltext %1").arg(i));
    waitFor([] { return false; }, 200);
    EXPECT_LE(liste->blockCount(), 70);

    // "Logging aktiv" in the popup switches the list off together with the check box.
    QAction *item = window->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Loggingaktiv"));
    emit window->mainPopup()->aboutToShow();
    ASSERT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(aktiv->isChecked());
    EXPECT_FALSE(LogListShown());
    WriteProgramLog(6, QStringLiteral("nicht in der Liste"));
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(liste->toPlainText().contains(QStringLiteral("nicht in der Liste")));
    QTest::mouseClick(aktiv, Qt::LeftButton, {}, QPoint(5, aktiv->height() / 2));
    EXPECT_TRUE(LogListShown());

    // "Admin" without the other program beside this one: the operator is told.
    if (FindProcess(QStringLiteral("Velka_Admin")) >= 0)
        GTEST_SKIP() << "an admin program runs on this machine";
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("BTN_Admin")), Qt::LeftButton);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error"))
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral("Velka_ADMIN konnte nicht gestartet werden")));
}

namespace {
// A plant upgraded from a release that kept the cooling-system codes under their old key.
class AlteKuehlsystemCodes : public ClientBench
{
protected:
    AlteKuehlsystemCodes() { iniZusatz = QStringLiteral("[Listen]\r\nKuehlsystem_SPSValues=7,9\r\n"); }
};
} // namespace

// The first session after the upgrade: the moved key is read by the bench link as well as by the
// panel, so the parameter upload carries the plant's code of the cooling system.
TEST_F(AlteKuehlsystemCodes, TheFirstParameterUploadCarriesThePlantsCoolingCodes)
{
    // The start-up's settings step, run by the library start before any window exists.
    EXPECT_EQ(EinstellungenUmziehen(), 1);
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    EXPECT_EQ(window->paramPanel()->kuehlsystemWerte(), (QVector<int> { 7, 9 }));
    const qint32 key = testAnlegen();
    {
        TVersuchskopfDaten k;
        ASSERT_TRUE(dm->VersuchLaden(key, k));
        k.KUEHLSYSTEM = 1; // "Luftkühlung"
        ASSERT_TRUE(dm->VersuchSpeichern(k, false));
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 5000));
    senden->click();
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key; }, 8000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    QString log;
    const QStringList p = befehle(sim, log, QStringLiteral("P"));
    ASSERT_EQ(p.size(), 1);
    const QStringList pf = p.first().mid(1).split(QLatin1Char(','));
    ASSERT_GT(pf.size(), 6);
    EXPECT_EQ(pf.at(0).toInt(), key);
    EXPECT_EQ(pf.at(5), QStringLiteral("9")) << "field 6: the controller code of the cooling system";

    // The file holds the plant's list under the new key only, never a longer default list.
    CloseIni();
    QFile ini(Env().iniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(ini.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("ED_Kuehlsystem_SPSValues=7,9\r\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\nKuehlsystem_SPSValues"), Qt::CaseInsensitive));
}
