// libFuzzer target of the measurement journal's reader. The input describes a journal of intact
// entries and then damage done to its bytes (overwritten, inserted, zeroed, appended, cut).
// Checked: every entry whose bytes are still there unchanged is read back, in order, with its
// row; nothing else is read back unless it is one of the journal's own entries moved by the damage
// or lies wholly inside bytes the damage wrote (there the input may have spelled a whole valid
// entry itself); damaged pieces never overlap an entry read back. Crashes, hangs and memory errors are found by the fuzzer and the sanitizers.
#include "journalscan.h"
#include "speicherspool.h"

#include <QByteArray>
#include <QVector>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Leser {
    const uint8_t *p;
    size_t n, i = 0;
    bool ende() const { return i >= n; }
    unsigned byte() { return i < n ? p[i++] : 0; }
    QByteArray bytes(size_t k)
    {
        k = std::min(k, n - std::min(n, i));
        QByteArray b(reinterpret_cast<const char *>(p + i), int(k));
        i += k;
        return b;
    }
};

QByteArray eintrag(int i, unsigned art)
{
    TSpoolZeile z;
    z.art = (art & 1) ? QStringLiteral("MD") : QStringLiteral("EV");
    z.werte = { i, 0.25 * i, QStringLiteral("Zeile %1;\t\n").arg(i), art };
    const QByteArray t = TSpeicherSpool::zeileText(z).toUtf8();
    const quint32 c = quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(t.constData()), uInt(t.size())));
    return QByteArray::number(t.size()) + ';' + QByteArray::number(c, 16).rightJustified(8, '0') + ';' + t + '\n';
}

[[noreturn]] void fehler(const char *was, long long a, long long b)
{
    std::fprintf(stderr, "%s (%lld, %lld)\n", was, a, b);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Leser in { data, size };
    const QByteArray kopf = QByteArrayLiteral("VELKA-MESSJOURNAL 1 00000000deadbeef\n");
    QByteArray d = kopf;
    QVector<char> original(kopf.size(), 1); // 1: the byte is as the journal wrote it
    struct E {
        QByteArray text;
        qint64 pos;
    };
    QVector<E> eintraege;
    const int anzahl = 1 + int(in.byte() % 24);
    for (int i = 0; i < anzahl; ++i) {
        E e { eintrag(i, in.byte()), d.size() };
        d += e.text;
        original.resize(d.size());
        std::fill(original.begin() + int(e.pos), original.end(), 1);
        eintraege << e;
    }
    // Damage, step by step; never in the header line (a journal without its header is set aside whole).
    for (int schritt = 0; schritt < 8 && !in.ende(); ++schritt) {
        const unsigned op = in.byte() % 6;
        const qint64 raum = d.size() - kopf.size() + 1;
        const qint64 pos = kopf.size() + qint64((in.byte() << 8 | in.byte()) % raum);
        const int len = int(in.byte() % 64) + 1;
        switch (op) {
        case 0: { // overwrite
            const QByteArray b = in.bytes(size_t(len));
            for (int k = 0; k < b.size() && pos + k < d.size(); ++k) {
                if (d[int(pos + k)] != b[k])
                    original[int(pos + k)] = 0;
                d[int(pos + k)] = b[k];
            }
            break;
        }
        case 1: { // insert
            const QByteArray b = in.bytes(size_t(len));
            d.insert(int(pos), b);
            original.insert(int(pos), b.size(), 0);
            for (E &e : eintraege)
                if (e.pos >= pos)
                    e.pos += b.size();
            break;
        }
        case 2: // reserved zeros at the end
            d += QByteArray(len * 97, '\0');
            original.resize(d.size());
            break;
        case 3: { // bytes appended at the end
            const QByteArray b = in.bytes(size_t(len));
            d += b;
            original.resize(d.size());
            break;
        }
        case 4: // cut
            d.truncate(int(pos));
            original.resize(int(pos));
            break;
        case 5: // zeroed
            for (int k = 0; k < len && pos + k < d.size(); ++k) {
                if (d[int(pos + k)] != '\0')
                    original[int(pos + k)] = 0;
                d[int(pos + k)] = '\0';
            }
            break;
        }
    }
    // Intact: every byte of the entry still where and what it was (a byte overwritten with its
    // own value, or written back later, is intact).
    QVector<E> intakt;
    for (const E &e : eintraege) {
        bool ok = e.pos + e.text.size() <= d.size();
        for (int k = 0; ok && k < e.text.size(); ++k)
            ok = d[int(e.pos + k)] == e.text[k];
        if (ok)
            intakt << e;
    }
    const TJournalScan s = JournalScannen(d);
    if (!s.kopfOk)
        fehler("header not recognised", 0, 0);
    int j = 0;
    for (const TJournalBereich &b : s.eintraege) {
        if (b.beginn < s.kopfEnde || b.ende > d.size() || b.ende <= b.beginn)
            fehler("entry outside the data", b.beginn, b.ende);
        if (j < intakt.size() && intakt[j].pos == b.beginn) {
            if (b.ende != b.beginn + intakt[j].text.size())
                fehler("intact entry read with another length", b.beginn, b.ende);
            ++j;
            continue;
        }
        // Not at the place of an intact entry: acceptable when it is one of the journal's own
        // entries moved by the damage (an insertion that ends with the byte it split off puts the
        // whole entry back together further on: a genuine row, stored once by its natural key), or
        // where the damage wrote every byte of it.
        // The checksum is a hexadecimal number: the same entry with the case of its digits changed
        // is still that entry (a changed letter of the text itself would not match its checksum).
        const QByteArray gelesen = d.mid(int(b.beginn), int(b.ende - b.beginn)).toLower();
        bool eigenerEintrag = false;
        for (const E &e : eintraege)
            eigenerEintrag = eigenerEintrag || e.text.toLower() == gelesen;
        if (eigenerEintrag)
            continue;
        for (qint64 k = b.beginn; k < b.ende; ++k)
            if (original[int(k)])
                fehler("entry read back that is neither intact nor written by the damage", b.beginn, b.ende);
    }
    if (j != intakt.size())
        fehler("intact entry not read back", j < intakt.size() ? intakt[j].pos : -1, intakt.size());
    qint64 vorher = 0;
    for (const TJournalBereich &b : s.schaeden) {
        if (b.beginn < vorher || b.ende <= b.beginn || b.ende > d.size())
            fehler("damaged pieces out of order", b.beginn, b.ende);
        for (const TJournalBereich &e : s.eintraege)
            if (b.beginn < e.ende && e.beginn < b.ende)
                fehler("damaged piece overlaps an entry", b.beginn, e.beginn);
        vorher = b.ende;
    }
    if (s.eintraegeHinterSchaden > s.eintraege.size() || s.beschaedigteEintraege < (s.schaeden.isEmpty() ? 0 : 1))
        fehler("counts", s.eintraegeHinterSchaden, s.beschaedigteEintraege);
    return 0;
}
