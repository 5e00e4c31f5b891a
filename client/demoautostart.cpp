#include "demoautostart.h"

#include "benchanbindung.h"
#include "benchlink.h"
#include "korvlib_logging.h"
#include "parampanel.h"
#include "processenv.h"
#include "tfoclient.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>

// VELKA_DEMO_AUTOSTART=<test number> (demonstrations on the bench simulator): once the bench is
// connected, the test is chosen in the test selector, its parameters are sent and the pre-run is
// started, through the same selector and buttons an operator uses; then the page
// "Prüfstandwerte" is shown. Gives up after a minute.
void DemoAutostartEinrichten(TFoClient *window)
{
    const QString versuchsnr = qEnvironmentVariable("VELKA_DEMO_AUTOSTART").trimmed();
    if (versuchsnr.isEmpty())
        return;
    auto *timer = new QTimer(window);
    auto schritt = std::make_shared<int>(0);
    auto versuche = std::make_shared<int>(0);
    QPointer<TFoClient> w(window);
    QObject::connect(timer, &QTimer::timeout, window, [w, timer, schritt, versuche, versuchsnr]() {
        auto melden = [&](const QString &text) {
            WriteProgramLog(7, QStringLiteral("Demo-Autostart ") + versuchsnr + QStringLiteral(": ") + text);
        };
        if (!w || Terminating() || ++*versuche > 300) {
            if (w && *versuche > 300)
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
                timer->stop();
                ++*schritt;
            }
            break;
        }
    });
    timer->start(200);
}
