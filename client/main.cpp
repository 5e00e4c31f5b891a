// Velka_Client: start sequence of the bench program.
#include "benchanbindung.h"
#include "demoautostart.h"
#include "programmstart.h"
#include "tfoclient.h"

#include "platform/termination.h"
#include "velkaapplication.h"

int main(int argc, char **argv)
{
    // Before any thread exists: the termination signals go to one waiting thread only.
    PrepareTerminationSignals();
    VelkaApplication app(argc, argv);
    ProgrammAblauf ablauf;
    ablauf.produktname = QStringLiteral("Velka CLIENT");
    ablauf.fensterErzeugen = [] { return new TFoClient; };
    ablauf.fensterGesetzt = [](TVelkaHauptfenster *w) { FoClient = static_cast<TFoClient *>(w); };
    // The measurement journal belongs to this client: a second client with the same argument is
    // refused; journals of clients that no longer run are listed.
    ablauf.nachDatenmodul = [](TDMVelka &dm) { return MessjournalPruefen(dm); };
    // The bench link works with the window and the data module; it polls from the first
    // activation on.
    ablauf.nachFormen = [](TVelkaHauptfenster &w) { static_cast<TFoClient &>(w).BenchLinkErzeugen(); };
    ablauf.nachAktivierung
        = [](TVelkaHauptfenster &w) { DemoAutostartEinrichten(static_cast<TFoClient *>(&w)); };
    ablauf.vorAbbau = [](TVelkaHauptfenster &w) { static_cast<TFoClient &>(w).BenchLinkFreigeben(); };
    return VelkaProgrammAusfuehren(ablauf);
}
