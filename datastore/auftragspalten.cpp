/*
 * Maps the columns of a test header record to a map of column names and values and back, driven by
 * one static table. Each table entry pairs a column name, a kind and a width with a member pointer
 * into TVersuchskopfDaten. SpaltenInVersuchskopf walks the table to read a row into the record,
 * and VersuchskopfInSpalten walks it to build the values to write, so column order and conversions
 * are defined in one place. AuftragSpalten exposes the same table as plain column descriptions,
 * and AuftragSpaltenBreite looks up a width in it. Occupancy and component lists are passed to the
 * decode and encode helpers together with the indexes of the active components.
 */
#include "auftragspalten.h"

#include <cmath>

namespace {

using R = TVersuchskopfDaten;

// One column with the field it belongs to; exactly one member pointer fits the kind.
struct Feld {
    // The width limits text, occupancy and list values when they are written; it is 0 for scalar
    // kinds, which are never shortened.
    TAuftragSpalte spalte;
    // The REGELUNG entry sets none of these pointers; both directions handle that kind through
    // rec.REGELUNG directly.
    qint32 R::*ganz = nullptr;
    double R::*real = nullptr;
    bool R::*flag = nullptr;
    QString R::*text = nullptr;
    QDateTime R::*zeit = nullptr;
    TBauteilArray<bool> R::*belegung = nullptr;
    TBauteilArray<qint32> R::*liste = nullptr;
};

// Each builder sets the name, the kind, the width and the one matching member pointer. G and GR
// differ only in the kind, which makes a GR column be written as a double.
Feld G(const char *n, qint32 R::*m)
{
    Feld f { { QLatin1String(n), TSpaltenArt::Ganz, 0 } };
    f.ganz = m;
    return f;
}
Feld GR(const char *n, qint32 R::*m)
{
    Feld f { { QLatin1String(n), TSpaltenArt::GanzAusReal, 0 } };
    f.ganz = m;
    return f;
}
Feld D(const char *n, double R::*m)
{
    Feld f { { QLatin1String(n), TSpaltenArt::Real, 0 } };
    f.real = m;
    return f;
}
Feld F0(const char *n, bool R::*m)
{
    Feld f { { QLatin1String(n), TSpaltenArt::FlagGroesser0, 0 } };
    f.flag = m;
    return f;
}
Feld F1(const char *n, bool R::*m)
{
    Feld f { { QLatin1String(n), TSpaltenArt::FlagGleich1, 0 } };
    f.flag = m;
    return f;
}
Feld T(const char *n, QString R::*m, int w)
{
    Feld f { { QLatin1String(n), TSpaltenArt::Text, w } };
    f.text = m;
    return f;
}
Feld Z(const char *n, QDateTime R::*m)
{
    Feld f { { QLatin1String(n), TSpaltenArt::Zeitpunkt, 0 } };
    f.zeit = m;
    return f;
}
Feld B(const char *n, TBauteilArray<bool> R::*m)
{
    // Occupancy columns always get the fixed width of 24.
    Feld f { { QLatin1String(n), TSpaltenArt::Belegung, 24 } };
    f.belegung = m;
    return f;
}
Feld L(const char *n, TBauteilArray<qint32> R::*m, int w)
{
    Feld f { { QLatin1String(n), TSpaltenArt::Liste, w } };
    f.liste = m;
    return f;
}

// The member name is turned into the column name, so the two cannot differ.
#define FG(x) G(#x, &R::x)
#define FGR(x) GR(#x, &R::x)
#define FD(x) D(#x, &R::x)
#define FF0(x) F0(#x, &R::x)
#define FF1(x) F1(#x, &R::x)

// Built once, on the first call. The order matters when reading: the list decoders receive
// GATESPANNUNG or VCE_SOLL as their default, and those members have already been filled earlier in
// the same pass over the table.
const QVector<Feld> &Felder()
{
    // Lists after the scalar they default to: GATESPANNUNGEN_BT after GATESPANNUNG, VCE_SOLL_BT after
    // VCE_SOLL.
    static const QVector<Feld> felder = {
        T("VERSUCHSNR", &R::VERSUCHSNR, 20),
        T("BAUTEILTYP", &R::BAUTEILTYP, 40),
        T("BEDIENER", &R::BEDIENER, 40),
        Z("AENDERUNGSSTAND", &R::AENDERUNGSSTAND),
        FF0(VERSUCHSSTATUS),
        T("KOMMENTAR", &R::KOMMENTAR, 32000),
        FG(GESAMTZYKLUSANZAHL),
        Z("VERSUCHSSTART", &R::VERSUCHSSTART),
        FG(ANZAHLZYKLENBISHER),
        FG(ANZAHLDATENSAETZE),
        FG(BAUTEILART),
        B("BELEGUNG", &R::BELEGUNG),
        B("BELEGUNG_AKTUELL", &R::BELEGUNG_AKTUELL),
        L("TEMPZUORDNUNG", &R::TEMPZUORDNUNG, 100),
        FG(CHIP_TEMP),
        FG(KUEHLSYSTEM),
        FG(KUEHLUNG),
        FGR(KUEHLTEMPERATUR_STRANG1),
        FGR(KUEHLTEMPERATUR_STRANG2),
        FGR(KUEHLTEMPERATUR_STRANG3),
        FD(DRUCK_STRANG1),
        FD(DRUCK_STRANG2),
        FD(DRUCK_STRANG3),
        FD(DRUCKHAUPTKREIS),
        FD(DURCHFLUSS_STRANG1),
        FD(DURCHFLUSS_STRANG2),
        FD(DURCHFLUSS_STRANG3),
        FF1(ZUHEIZEN),
        FGR(ZUHEIZEN_STRANG1),
        FGR(ZUHEIZEN_STRANG2),
        FGR(ZUHEIZEN_STRANG3),
        FG(MESSMODUS),
        FD(LASTSTROM),
        FD(MESSSTROM),
        FD(DIODENMESSSTROM),
        FG(MESSPUNKT_MANFANG),
        FG(MESSPUNKT_LANFANG),
        FD(VCE_ARBEITSPUNKT),
        FD(LASTDAUER_STRANG1),
        FD(LASTDAUER_STRANG2),
        FD(LASTDAUER_STRANG3),
        Feld { { QStringLiteral("REGELUNG"), TSpaltenArt::Regelung, 1 } },
        FD(DELTA_TVM_EPSILON),
        FD(PV_EPSILON),
        FD(DELTA_TVM_SOLL),
        FF1(USE_WURZELT),
        FD(WURZELT_P1),
        FD(WURZELT_P2),
        FGR(GATESPANNUNG),
        FGR(GATESPANNUNG_MAX),
        FGR(GATESPANNUNG_MIN),
        FGR(GATESPANNUNGREGELGROESSE),
        L("GATESPANNUNGEN_BT", &R::GATESPANNUNGEN_BT, 160),
        FGR(GATESPANNUNG_OFF),
        FG(MASTER_BT),
        FG(VCE_SOLL),
        FG(VCE_MAX),
        FG(VCE_MIN),
        L("VCE_SOLL_BT", &R::VCE_SOLL_BT, 250),
        FG(P_VCE_KORR),
        FF1(AUTO_START),
        FF1(WARTEN_TEMP),
        FF1(T_PROFIL_AKTIV),
        FF1(I_PROFIL_AKTIV),
        FG(DATENAUFZEICHNUNG),
        FD(ZTH_LASTSTROM),
        FD(ZTH_LASTDAUER_STRANG1),
        FD(ZTH_LASTDAUER_STRANG2),
        FD(ZTH_LASTDAUER_STRANG3),
        FD(ZTH_KUEHLTEMP_STRANG1),
        FD(ZTH_KUEHLTEMP_STRANG2),
        FD(ZTH_KUEHLTEMP_STRANG3),
        FD(ZTH_EINSCHWINGDAUER),
        FG(ZTH_MESSFREQ),
        FD(NTC_TN),
        FD(NTC_B),
        FD(NTC_RN),
        FG(VF_ENDE_ABS_PROZ),
        FG(VF_ANF_ABS_PROZ),
        FG(RTH_ABS_PROZ),
        FG(DELTA_TVM_ABS_PROZ),
        FG(DELTA_TD_ABSPROZ),
        FG(VGETH_ABS_PROZ),
        FD(KLIMA_TEMPERATUR),
        FD(KLIMA_FEUCHTE),
        FD(KLIMA_RAMPE),
        FF1(KLIMASTEUERUNG_AKTIV),
        // limit group
        FF0(LIMITS_AKTIV),
        FF0(UEBERWACHUNG_GATETEST_AKTIV),
        FF0(LIMIT_VF_ENDE_AKTIV),
        FF0(LIMIT_VF_ANF_AKTIV),
        FF0(LIMIT_RTH_AKTIV),
        FF0(LIMIT_VGATE_AKTIV),
        FF0(LIMIT_IGATE_AKTIV),
        FF0(LIMIT_DELTA_TVM_AKTIV),
        FF0(LIMIT_DELTA_I_AKTIV),
        FF0(LIMIT_DURCHFLUSS_AKTIV),
        FF0(LIMIT_TC_AKTIV),
        FF0(LIMIT_VGETH_AKTIV),
        FF0(LIMIT_DELTA_TD_AKTIV),
        FD(DELTA_I_OT),
        FD(TC_OT),
        FD(VGATE_OT),
        FD(VGATE_UT),
        FD(IGATE_OT),
        FD(VF_ENDE_OT),
        FD(VF_ENDE_UT),
        FD(VF_ANF_OT),
        FD(VF_ANF_UT),
        FD(RTH_ANSTIEG_OT),
        FD(DELTA_TVM_UT),
        FD(DELTA_TVM_OT),
        FD(DELTA_TD_UT),
        FD(DELTA_TD_OT),
        FD(DURCHFLUSS_OT_STRANG),
        FD(DURCHFLUSS_UT_STRANG),
        FD(DURCHFLUSS_OT_BAUTEIL),
        FD(DURCHFLUSS_UT_BAUTEIL),
        FD(VGETH_OT),
        FD(VGETH_UT),
        // warning group
        FF0(WARN_AKTIV),
        FF0(WARN_GATETEST_AKTIV),
        FF0(WARN_VF_ENDE_AKTIV),
        FF0(WARN_VF_ANF_AKTIV),
        FF0(WARN_RTH_AKTIV),
        FF0(WARN_VGATE_AKTIV),
        FF0(WARN_IGATE_AKTIV),
        FF0(WARN_DELTA_TVM_AKTIV),
        FF0(WARN_DELTA_I_AKTIV),
        FF0(WARN_DURCHFLUSS_AKTIV),
        FF0(WARN_TC_AKTIV),
        FF0(WARN_VGETH_AKTIV),
        FF0(WARN_DELTA_TD_AKTIV),
        FD(WARN_DELTA_I_OT),
        FD(WARN_TC_OT),
        FD(WARN_VGATE_OT),
        FD(WARN_VGATE_UT),
        FD(WARN_IGATE_OT),
        FD(WARN_VF_ENDE_OT),
        FD(WARN_VF_ENDE_UT),
        FD(WARN_VF_ANF_OT),
        FD(WARN_VF_ANF_UT),
        FD(WARN_RTH_ANSTIEG_OT),
        FD(WARN_DELTA_TVM_UT),
        FD(WARN_DELTA_TVM_OT),
        FD(WARN_DELTA_TD_UT),
        FD(WARN_DELTA_TD_OT),
        FD(WARN_DURCHFLUSS_OT_STRANG),
        FD(WARN_DURCHFLUSS_UT_STRANG),
        FD(WARN_DURCHFLUSS_OT_BAUTEIL),
        FD(WARN_DURCHFLUSS_UT_BAUTEIL),
        FD(WARN_VGETH_OT),
        FD(WARN_VGETH_UT),
    };
    return felder;
}

#undef FG
#undef FGR
#undef FD
#undef FF0
#undef FF1

// Numeric value of a column; null gives 0. false when the value is not a number.
bool Zahl(const QVariant &v, double &out)
{
    // Null or invalid counts as 0 and succeeds, and a column missing from the row arrives as an
    // invalid variant, so an absent DRUCK_STRANG1 reads as 0.0.
    if (v.isNull() || !v.isValid()) {
        out = 0;
        return true;
    }
    bool ok = false;
    // Fails when the variant does not convert to a number, such as the text "abc".
    out = v.toDouble(&ok);
    return ok;
}

QString Text(const QVariant &v)
{
    // Null gives an empty string rather than the variant's text form.
    return v.isNull() ? QString() : v.toString();
}

QString Gekuerzt(const QString &s, int breite)
{
    // Shortens to breite characters, and a width of 0 or less means no limit. For example, a
    // 25-character VERSUCHSNR with width 20 keeps its first 20 characters.
    return breite > 0 && s.size() > breite ? s.left(breite) : s;
}

} // namespace

const QVector<TAuftragSpalte> &AuftragSpalten()
{
    // Copied once from Felder(), in the same order.
    static const QVector<TAuftragSpalte> spalten = [] {
        QVector<TAuftragSpalte> s;
        for (const Feld &f : Felder())
            s.append(f.spalte);
        return s;
    }();
    return spalten;
}

int AuftragSpaltenBreite(const QString &name)
{
    // Case-insensitive linear search in which the first match wins; unknown names give 0, and so
    // do scalar columns.
    for (const auto &s : AuftragSpalten())
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.breite;
    return 0;
}

bool SpaltenInVersuchskopf(
    const TSpaltenWerte &zeile, TVersuchskopfDaten &rec, const QVector<int> &aktive, QString *fehlerSpalte)
{
    // Stores the failing column name when the caller asked for it, then returns false. Fields
    // handled before that column have already been written into rec.
    auto fehler = [&](const QString &name) {
        if (fehlerSpalte)
            *fehlerSpalte = name;
        return false;
    };
    // AUFTRAGKEY is optional. When it is absent, rec.AUFTRAGKEY is unchanged; null sets 0; and the
    // qint32 cast truncates a fraction, so 12.9 gives 12.
    const auto key = zeile.constFind(QStringLiteral("AUFTRAGKEY"));
    if (key != zeile.constEnd()) {
        double k = 0;
        if (!Zahl(*key, k))
            return fehler(QStringLiteral("AUFTRAGKEY"));
        rec.AUFTRAGKEY = qint32(k);
    }
    for (const Feld &f : Felder()) {
        const QVariant v = zeile.value(f.spalte.name);
        double z = 0;
        switch (f.spalte.art) {
        case TSpaltenArt::Ganz:
            // Ganz columns also reject infinity and NaN; the GanzAusReal branch below has no such
            // check before rounding.
            if (!Zahl(v, z) || !std::isfinite(z))
                return fehler(f.spalte.name);
            rec.*f.ganz = RundenHalbGerade(z);
            break;
        case TSpaltenArt::GanzAusReal:
            if (!Zahl(v, z))
                return fehler(f.spalte.name);
            rec.*f.ganz = RundenHalbGerade(z);
            break;
        case TSpaltenArt::Real:
            if (!Zahl(v, z))
                return fehler(f.spalte.name);
            rec.*f.real = z;
            break;
        case TSpaltenArt::FlagGroesser0:
            if (!Zahl(v, z))
                return fehler(f.spalte.name);
            // Any positive number is true, so 2 gives true and both 0 and -1 give false.
            rec.*f.flag = z > 0;
            break;
        case TSpaltenArt::FlagGleich1:
            if (!Zahl(v, z))
                return fehler(f.spalte.name);
            // Only exactly 1 is true, so 2 gives false.
            rec.*f.flag = z == 1;
            break;
        case TSpaltenArt::Text:
            rec.*f.text = Text(v);
            break;
        case TSpaltenArt::Zeitpunkt:
            // Null or missing gives an invalid QDateTime; any value QVariant can convert is taken,
            // and anything else fails the column.
            if (v.isNull() || !v.isValid())
                rec.*f.zeit = QDateTime();
            else if (v.canConvert<QDateTime>())
                rec.*f.zeit = v.toDateTime();
            else
                return fehler(f.spalte.name);
            break;
        case TSpaltenArt::Regelung:
            rec.REGELUNG = RegelungAusText(Text(v));
            break;
        case TSpaltenArt::Belegung:
            BelegungDekodieren(Text(v), rec.*f.belegung, aktive);
            break;
        case TSpaltenArt::Liste:
            // The list columns are told apart by member pointer; any Liste column other than the
            // first two is decoded as VCE_SOLL_BT.
            if (f.liste == &R::TEMPZUORDNUNG)
                TempzuordnungDekodieren(Text(v), rec.TEMPZUORDNUNG, aktive);
            else if (f.liste == &R::GATESPANNUNGEN_BT)
                ListeMitVorgabeDekodieren(Text(v), rec.GATESPANNUNG, rec.GATESPANNUNGEN_BT, aktive);
            else
                ListeMitVorgabeDekodieren(Text(v), rec.VCE_SOLL, rec.VCE_SOLL_BT, aktive);
            break;
        }
    }
    return true;
}

TSpaltenWerte VersuchskopfInSpalten(
    TVersuchskopfDaten &rec, bool neuerVersuch, const QVector<int> &aktive, const QDateTime &jetzt)
{
    // Changes rec in place: REGELUNG is normalized, and for a new test the per-component fields
    // are filled before encoding.
    rec.REGELUNG = RegelungNormalisieren(rec.REGELUNG);
    if (neuerVersuch) {
        // Each active component takes its current occupancy and the scalar VCE_SOLL. Gate voltages
        // take GATESPANNUNG unless REGELUNG is 'D', in which case the per-component values are
        // kept.
        for (int n : aktive) {
            rec.BELEGUNG[n] = rec.BELEGUNG_AKTUELL[n];
            if (rec.REGELUNG != QLatin1Char('D'))
                rec.GATESPANNUNGEN_BT[n] = rec.GATESPANNUNG;
            rec.VCE_SOLL_BT[n] = rec.VCE_SOLL;
        }
    }
    TSpaltenWerte w;
    for (const Feld &f : Felder()) {
        const QString &name = f.spalte.name;
        switch (f.spalte.art) {
        case TSpaltenArt::Ganz:
            w.insert(name, rec.*f.ganz);
            break;
        case TSpaltenArt::GanzAusReal:
            // Written as a double, so 15 becomes 15.0; Ganz columns stay integers.
            w.insert(name, double(rec.*f.ganz));
            break;
        case TSpaltenArt::Real:
            w.insert(name, rec.*f.real);
            break;
        case TSpaltenArt::FlagGroesser0:
        case TSpaltenArt::FlagGleich1:
            // Both flag kinds are written as 1 or 0, which reading maps back to the same flag,
            // because 1 is both greater than 0 and equal to 1.
            w.insert(name, rec.*f.flag ? 1 : 0);
            break;
        case TSpaltenArt::Text:
            w.insert(name, Gekuerzt(rec.*f.text, f.spalte.breite));
            break;
        case TSpaltenArt::Zeitpunkt:
            // AENDERUNGSSTAND always gets the caller's time, whatever the record holds; other time
            // columns are written as null when their value is invalid.
            if (f.zeit == &R::AENDERUNGSSTAND)
                w.insert(name, jetzt);
            else
                w.insert(name, (rec.*f.zeit).isValid() ? QVariant(rec.*f.zeit) : QVariant());
            break;
        case TSpaltenArt::Regelung:
            w.insert(name, QString(rec.REGELUNG));
            break;
        case TSpaltenArt::Belegung:
            // BELEGUNG keeps the occupancy of the creation: written only for a new test, from
            // BELEGUNG_AKTUELL.
            if (f.belegung == &R::BELEGUNG_AKTUELL || neuerVersuch)
                w.insert(name, Gekuerzt(BelegungKodieren(rec.*f.belegung, aktive), f.spalte.breite));
            break;
        case TSpaltenArt::Liste:
            // The encoded list is cut to the column width, for example 100 characters for
            // TEMPZUORDNUNG.
            w.insert(name, Gekuerzt(ListeKodieren(rec.*f.liste, aktive), f.spalte.breite));
            break;
        }
    }
    // BELEGUNG is absent from the map for an existing test, rather than present as null.
    return w;
}
