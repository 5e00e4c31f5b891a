// Velka_Admin: start sequence of the evaluation and administration program.
#include "demobilder.h"
#include "programmstart.h"
#include "tfoadmin.h"

#include "platform/termination.h"
#include "velkaapplication.h"

int main(int argc, char **argv)
{
    // Before any thread exists: the termination signals go to one waiting thread only.
    PrepareTerminationSignals();
    VelkaApplication app(argc, argv);
    ProgrammAblauf ablauf;
    ablauf.produktname = QStringLiteral("Velka ADMIN");
    ablauf.fensterErzeugen = [] { return new TFoAdmin; };
    ablauf.fensterGesetzt = [](TVelkaHauptfenster *w) { FoAdmin = static_cast<TFoAdmin *>(w); };
    // The workflows need the window and the data module.
    ablauf.nachFormen = [](TVelkaHauptfenster &w) { static_cast<TFoAdmin &>(w).AnbindungErzeugen(); };
    ablauf.nachAktivierung = [](TVelkaHauptfenster &w) { DemoBilderEinrichten(static_cast<TFoAdmin *>(&w)); };
    ablauf.vorAbbau = [](TVelkaHauptfenster &w) { static_cast<TFoAdmin &>(w).AnbindungFreigeben(); };
    return VelkaProgrammAusfuehren(ablauf);
}
