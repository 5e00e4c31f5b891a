/*
 * Drives the admin window unattended for demonstrations. When both environment variables are set,
 * it waits a second after start, selects the given test the way an operator would, then shows each
 * of six pages in turn and saves a grab of the window as a PNG per page before closing the window.
 * With either variable empty it does nothing.
 */
#include "demobilder.h"

#include "adminanbindung.h"
#include "korvlib_logging.h"
#include "messtabelle.h"
#include "parampanel.h"
#include "tfoadmin.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

// Keeps the event loop running for ms milliseconds, each pass handling events for at most 20 ms,
// so that pages can lay out and paint before they are grabbed.
void warten(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

void DemoBilderEinrichten(TFoAdmin *window)
{
    const QString nr = qEnvironmentVariable("VELKA_DEMO_TEST").trimmed();
    const QString dir = qEnvironmentVariable("VELKA_DEMO_BILDER").trimmed();
    if (nr.isEmpty() || dir.isEmpty())
        return;
    QPointer<TFoAdmin> w(window);
    // The timer uses the window as context, so the lambda is dropped if the window is gone first;
    // the QPointer covers its deletion during the waits below.
    QTimer::singleShot(1000, window, [w, nr, dir] {
        if (!w || !w->anbindung())
            return;
        // Chosen as an operator does: the pick list is entered (refilled) and the entry picked.
        QComboBox *lk = w->paramPanel()->lookupVersuchsnr();
        lk->setFocus();
        // Refilling first makes sure the requested number is in the list before findText looks for
        // it.
        w->anbindung()->VersuchslisteFuellen();
        const int i = lk->findText(nr);
        // A missing test is only logged; the pages are still captured.
        if (i < 0) {
            WriteProgramLog(7, QStringLiteral("Demo: Versuch ") + nr + QStringLiteral(" nicht gefunden"));
        } else {
            lk->setCurrentIndex(i);
            // Emitting activated runs the same handling as an operator's pick, which
            // setCurrentIndex alone does not trigger.
            emit lk->activated(i);
        }
        QDir().mkpath(dir);
        const struct {
            int seite;
            const char *name;
        } seiten[] = { { 0, "parameter" }, { 1, "kalibrierdaten" }, { 2, "ti_profil" }, { 3, "werteverlauf" },
            { 4, "abkuehlkurven" }, { 5, "tabelle" } };
        for (const auto &s : seiten) {
            // Events handled in warten may have destroyed the window, so it is checked before each
            // page.
            if (!w)
                return;
            w->pageControl()->setCurrentIndex(s.seite);
            warten(1500);
            // Page 5 is the table: it is scrolled to the last rows before the picture.
            if (s.seite == 5 && w->anbindung()->messtabelle())
                w->anbindung()->messtabelle()->grid()->scrollToBottom();
            warten(300);
            w->grab().save(
                dir + QStringLiteral("/velka_admin_") + QString::fromLatin1(s.name) + QStringLiteral(".png"));
        }
        w->close();
    });
}
