/*
 * Splits an SQL script into statements in a single scan that tracks the current terminator, the
 * current line number and the start line of the statement being built. Quoted strings and block
 * comments are copied whole, so terminators inside them are never seen. Comments before a
 * statement are dropped; later comments stay in the statement's text. Each terminator calls flush,
 * which either stores the trimmed statement or, for a SET TERM statement, switches the terminator.
 * IstClientAnweisung lets callers skip directives meant for interactive tools.
 */
#include "sqlskript.h"

#include <QRegularExpression>
#include <QVector>

QVector<TSqlAnweisung> SqlSkriptZerlegen(const QString &skript)
{
    QVector<TSqlAnweisung> out;
    // Starts as ";" and is compared ignoring case, so a word used as the terminator matches in any
    // case.
    QString term = QStringLiteral(";");
    QString cur;
    int line = 1;
    // 0 means no statement has started yet; it is set at the first character that is neither space
    // nor part of a leading comment.
    int startLine = 0;
    const int n = skript.size();
    static const QRegularExpression setTerm(
        QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    auto flush = [&]() {
        const QString t = cur.trimmed();
        if (!t.isEmpty()) {
            const QRegularExpressionMatch m = setTerm.match(t);
            if (m.hasMatch()) {
                // "SET TERM ^ ;" arrives here without its old terminator: the rest is the new one.
                term = m.captured(1);
            } else {
                out.append({ t, startLine });
            }
        }
        cur.clear();
        startLine = 0;
    };
    int i = 0;
    while (i < n) {
        const QChar c = skript.at(i);
        // Leading whitespace is kept only so that its lines are counted; flush trims it away.
        if (c.isSpace() && cur.trimmed().isEmpty()) {
            if (c == QLatin1Char('\n'))
                ++line;
            cur += c;
            ++i;
            continue;
        }
        if (startLine == 0)
            startLine = line;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Doubled quotes, as in 'it''s', stay inside the literal. An unterminated literal runs
            // to the end of the script.
            int j = i + 1;
            while (j < n) {
                if (skript.at(j) == c) {
                    if (j + 1 < n && skript.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j + 1 takes in the closing quote; qMin keeps j at n when there was no closing quote.
            j = qMin(j + 1, n);
            const QStringRef part = skript.midRef(i, j - i);
            line += part.count(QLatin1Char('\n'));
            cur += part;
            i = j;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && skript.at(i + 1) == QLatin1Char('-')) {
            // A line comment stops before its newline, so the main loop still counts that newline.
            int j = skript.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            if (cur.trimmed().isEmpty())
                startLine = 0; // a comment alone does not start a statement
            else
                cur += skript.midRef(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && skript.at(i + 1) == QLatin1Char('*')) {
            int j = skript.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment runs to the end of the script.
            j = j < 0 ? n : j + 2;
            const QStringRef part = skript.midRef(i, j - i);
            line += part.count(QLatin1Char('\n'));
            if (cur.trimmed().isEmpty())
                startLine = 0;
            else
                cur += part;
            i = j;
            continue;
        }
        // Checked after quotes and comments, so a terminator inside them never splits. For
        // example, with terminator "^", a ";" inside a procedure body is plain text.
        if (skript.midRef(i, term.size()).compare(term, Qt::CaseInsensitive) == 0) {
            flush();
            i += term.size();
            continue;
        }
        // "SET TERM x y" ends at the old terminator like any statement; handled in flush().
        if (c == QLatin1Char('\n'))
            ++line;
        cur += c;
        ++i;
    }
    // Flushes a last statement that has no terminator.
    flush();
    // A "SET TERM ^ ;" written with the old terminator leaves "SET TERM ^ " before it.
    return out;
}

bool IstClientAnweisung(const QString &anweisung)
{
    // Anchored and matched against the whole trimmed statement: "SET NAMES WIN1252" and "commit
    // work" match, but "SET GENERATOR G TO 0" does not.
    static const QRegularExpression re(
        QStringLiteral(
            "^(COMMIT(\\s+WORK)?|SET\\s+(NAMES|SQL\\s+DIALECT|AUTODDL|ECHO|LIST|WARNINGS|BAIL|STATS|"
            "COUNT|HEADING|BLOBDISPLAY|PLAN|TIME|WNG)\\b.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(anweisung.trimmed()).hasMatch();
}
