#pragma once
// VELKA_DEMO_TEST=<test number> with VELKA_DEMO_BILDER=<directory>: for demonstrations without a
// person at the screen, the test is chosen in the pick list and a picture of each main page
// (parameters, value history, cooling curves, table) is saved; then the window closes. Does
// nothing when the variables are not set.
class TFoAdmin;

void DemoBilderEinrichten(TFoAdmin *window);
