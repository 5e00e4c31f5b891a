#include "zahlendatei.h"

#include <gtest/gtest.h>

#include <sstream>

using auswertung::LiesZahlenzeilen;

TEST(Zahlendatei, SeparatorsHeadersAndBadLines)
{
    struct Fall {
        const char *text;
        int mindest;
        std::vector<std::vector<double>> erwartet;
        bool fehler;
    };
    const Fall faelle[] = {
        {"t;T\n1e-6;125.5\n2e-6 , 125.25\n", 2, {{1e-6, 125.5}, {2e-6, 125.25}}, false},
        {"# Kopf\n\n0.5\t7\n  1 2 3\n", 2, {{0.5, 7}, {1, 2, 3}}, false},
        {"+1;-2.5e3\r\n", 2, {{1, -2500}}, false},
        {"1;2\n3\n", 2, {}, true},        // too few fields: no half-read file
        {"1;2x\n", 2, {}, true},          // a field that is no number
        {"1,5;2\n", 2, {{1, 5, 2}}, false}, // a decimal comma is a separator, as documented
        {"Zeit;Wert\n", 2, {}, false},
    };
    for (const auto &f : faelle) {
        std::istringstream ein(f.text);
        const auto erg = LiesZahlenzeilen(ein, f.mindest);
        EXPECT_EQ(!erg.fehler.empty(), f.fehler) << f.text;
        EXPECT_EQ(erg.zeilen, f.erwartet) << f.text;
    }
}
