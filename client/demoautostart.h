#pragma once
// VELKA_DEMO_AUTOSTART=<test number>: demonstrations on the bench simulator without a person at
// the screen. Does nothing when the variable is not set.
class TFoClient;

void DemoAutostartEinrichten(TFoClient *window);
