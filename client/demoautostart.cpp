#include "demoautostart.h"

#include "benchanbindung.h"
#include "benchlink.h"
#include "korvlib_logging.h"
#include "parampanel.h"
#include "processenv.h"
#include "tfoclient.h"
#include "tfodoku.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <memory>

namespace {
// One picture per visible page, named after the page.
void SeitenBilderSpeichern(TFoClient *w, const QString &verzeichnis)
{
    QDir().mkpath(verzeichnis);
    QTabWidget *seiten = w->pageControl();
    const int vorher = seiten->currentIndex();
    for (int i = 0; i < seiten->count(); ++i) {
        if (!seiten->isTabVisible(i))
            continue;
        seiten->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QString name = seiten->tabText(i);
        name.replace(QStringLiteral("ü"), QStringLiteral("ue"))
            .replace(QStringLiteral("ä"), QStringLiteral("ae"));
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        w->grab().save(verzeichnis + QStringLiteral("/client_%1_%2.png").arg(i + 1).arg(name));
    }
    seiten->setCurrentIndex(vorher);
}
} // namespace

// VELKA_DEMO_AUTOSTART=<test number> (demonstrations on the bench simulator): once the bench is
// connected, the test is chosen in the test selector, its parameters are sent and the pre-run is
// started, through the same selector and buttons an operator uses; then the page
// "Prüfstandwerte" is shown. Gives up after a minute.
void DemoAutostartEinrichten(TFoClient *window)
{
    const QString versuchsnr = qEnvironmentVariable("VELKA_DEMO_AUTOSTART").trimmed();
    if (versuchsnr.isEmpty())
        return;
    // VELKA_DEMO_AUFZEICHNUNG_S=<s>: recording is started after the pre-run and runs that long;
    // VELKA_DEMO_SEITEN=<directory>: then a picture of every page is saved there.
    const int aufzeichnungMs = qEnvironmentVariableIntValue("VELKA_DEMO_AUFZEICHNUNG_S") * 1000;
    const bool aufzeichnen = aufzeichnungMs > 0;
    const QString seitenBilder = qEnvironmentVariable("VELKA_DEMO_SEITEN");
    auto aufzeichnungSeit = std::make_shared<int>(0);
    auto *timer = new QTimer(window);
    auto schritt = std::make_shared<int>(0);
    auto versuche = std::make_shared<int>(0);
    QPointer<TFoClient> w(window);
    QObject::connect(timer, &QTimer::timeout, window,
        [w, timer, schritt, versuche, versuchsnr, aufzeichnen, aufzeichnungMs, seitenBilder,
            aufzeichnungSeit]() {
            auto melden = [&](const QString &text) {
                WriteProgramLog(
                    7, QStringLiteral("Demo-Autostart ") + versuchsnr + QStringLiteral(": ") + text);
            };
            const int grenze = 300 + aufzeichnungMs / 200;
            if (!w || Terminating() || ++*versuche > grenze) {
                if (w && *versuche > grenze)
                    melden(QStringLiteral("abgebrochen"));
                timer->stop();
                return;
            }
            BenchLink *link = w->benchAnbindung() ? w->benchAnbindung()->link() : nullptr;
            if (!link || !link->linkUp())
                return;
            auto klicken = [&](const char *name) {
                QPushButton *b = w->button(QString::fromLatin1(name));
                if (!b || !b->isEnabled())
                    return false;
                melden(b->text());
                b->click();
                return true;
            };
            switch (*schritt) {
            case 0: { // choose the test in the selector
                QComboBox *auswahl = w->paramPanel()->lookupVersuchsnr();
                if (!auswahl->isEnabled())
                    return;
                QFocusEvent fokus(QEvent::FocusIn);
                QApplication::sendEvent(auswahl, &fokus); // entering the selector refills its list
                const int index = auswahl->findText(versuchsnr);
                if (index < 0) {
                    melden(QStringLiteral("Versuch nicht gefunden"));
                    timer->stop();
                    return;
                }
                auswahl->setCurrentIndex(index);
                emit auswahl->activated(index);
                ++*schritt;
                break;
            }
            case 1:
                if (klicken("BtnParamsenden"))
                    ++*schritt;
                break;
            case 2:
                if (link->benchHasTest() && klicken("BtnVorlauf")) {
                    // The operator watches the devices of the running test.
                    QTabWidget *seiten = w->pageControl();
                    for (int i = 0; i < seiten->count(); ++i)
                        if (seiten->tabText(i) == QStringLiteral("Prüfstandwerte"))
                            seiten->setCurrentIndex(i);
                    ++*schritt;
                    if (!aufzeichnen)
                        timer->stop();
                }
                break;
            case 3: { // recording once the pre-run runs; the documentation question gets "keine Doku"
                QPushButton *s = w->button(QStringLiteral("BtnAufzeichnen"));
                if (link->anlage.modus() == 2 && s && s->isEnabled()) {
                    melden(s->text());
                    // Clicked from the event loop, so that this timer can answer the question.
                    QTimer::singleShot(0, s, &QPushButton::click);
                    ++*schritt;
                }
                break;
            }
            case 4:
                if (TFoDoku *d = w->benchAnbindung()->dokuForm(); d && d->isVisible()) {
                    melden(QStringLiteral("keine Doku"));
                    d->btnKeineDoku()->click();
                } else if (link->anlage.modus() == 3) {
                    *aufzeichnungSeit = *versuche;
                    ++*schritt;
                }
                break;
            case 5: // pictures of every page once the recording has run for a while
                if ((*versuche - *aufzeichnungSeit) * 200 >= aufzeichnungMs) {
                    if (!seitenBilder.isEmpty())
                        SeitenBilderSpeichern(w, seitenBilder);
                    melden(QStringLiteral("Aufzeichnung läuft"));
                    timer->stop();
                    ++*schritt;
                }
                break;
            }
        });
    timer->start(200);
}
