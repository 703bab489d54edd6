/*
 * Turns HTTP requests on the tables and functions of the public schema into PostgreSQL statements
 * and their results into JSON answers in PostgREST's style. RestService::handle() sends
 * "rpc/<name>" to call(); for other paths it loads the table's description first, then picks
 * read(), insert() or change() by method. Those build SQL text from the query string, checking
 * column names against the loaded Table and collecting client values in one Sql object, whose
 * binding order must match the $n placeholders in the text. Statements are wrapped by
 * boundedAnswer() when they return JSON and run through asCaller(). A refusal is thrown from any
 * depth as QueryError, or arrives from the database as DbError, and handle() makes the error body
 * of both.
 */
#include "backend/server/Rest.h"

#include <QHash>
#include <QRegularExpression>

namespace backend {
namespace {

// A request the grammar refuses; becomes the PostgREST error body.
struct QueryError {
    int status;
    // Holds either a PGRST code or a plain SQLSTATE, such as 42703 for an unknown column, as the
    // client expects for the case.
    QString code;
    QString message;
    QString details;
};

// Builds the error for text that does not parse: status 400 under PGRST100. It returns the error
// rather than throwing it, so the caller writes the throw and the compiler sees where the flow
// ends.
QueryError parseError(const QString& message, const QString& details = {}) {
    return QueryError{400, QStringLiteral("PGRST100"), message, details};
}

// Bounds of what one request may ask, far above any real filter: beyond them the request is
// refused before it can hold a worker or reach PostgreSQL's parser.
constexpr int kMaxLogicDepth = 100;  // nested or(...)/and(...) levels
// Counted in Sql::conditions by both where() and LogicTree, so plain filters and conditions inside
// logic trees draw on the same allowance.
constexpr int kMaxConditions = 1000; // conditions in all the filters of a request
constexpr int kMaxListItems = 10000; // items of one in.(...) list

// A piece of the client's text for an error message, short however long the text.
QString excerpt(const QString& s) {
    // At exactly 120 characters the text is shown whole; from 121 on, the first 120 are followed
    // by an ellipsis.
    constexpr qsizetype kShown = 120;
    return s.size() <= kShown ? s : s.left(kShown) + QStringLiteral("…");
}

// What the catalogue says of one relation. The client's column names are checked against it before
// they enter SQL, and columns keeps the table's own order while types serves the lookups.
struct Table {
    QString name;
    QStringList columns;
    // Column name to its full type as format_type() prints it, array suffix included; condition()
    // looks for a trailing "[]" to tell array columns apart.
    QHash<QString, QString> types;
    // Filled in table column order, not in the order of the index. It is the default conflict
    // target of an upsert and stays empty for views.
    QStringList primaryKey;
    // True for ordinary and partitioned tables. insert() reads the system column xmax only when
    // this is set.
    bool plainTable = false;
    bool has(const QString& c) const { return types.contains(c); }
};

// Reads one row per live column, so the relation's kind repeats on each of them. The left join
// keeps relations without a primary key, where the coalesce turns the missing index into false. No
// rows at all means that no such relation is visible here, and gives nullopt.
std::optional<Table> loadTable(Connection& db, const QString& name) {
    Result r = db.exec(
        QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), c.relkind, "
                       "  coalesce(a.attnum = ANY(i.indkey), false) "
                       "FROM pg_catalog.pg_class c "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                       "LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary "
                       "WHERE n.nspname = 'public' AND c.relname = $1 "
                       "  AND c.relkind IN ('r','v','m','p','f') "
                       "  AND a.attnum > 0 AND NOT a.attisdropped "
                       "ORDER BY a.attnum"),
        {p(name)});
    if (r.rows() == 0) return std::nullopt;
    Table t;
    t.name = name;
    for (int i = 0; i < r.rows(); ++i) {
        const QString col = r.text(i, 0);
        t.columns << col;
        t.types.insert(col, r.text(i, 1));
        if (r.boolean(i, 3)) t.primaryKey << col;
        t.plainTable = r.text(i, 2) == QLatin1String("r") || r.text(i, 2) == QLatin1String("p");
    }
    return t;
}

// Quotes an identifier for SQL text. Names cannot be bound as parameters, so those coming from the
// client or the catalogue pass through here.
QString q(const QString& ident) {
    return Connection::quoteIdent(ident);
}

// Collects bound parameters while SQL text is built.
struct Sql {
    Params params;
    int conditions = 0;
    // Stores the value and returns the placeholder for it. PostgreSQL counts from 1, so the size
    // after the push is the number: the first call returns $1, the second $2. The order of calls
    // therefore fixes the numbering, while the placeholder may stand anywhere in the text, and
    // more than once.
    QString bind(const QString& v) {
        params.push_back(p(v));
        return QStringLiteral("$%1").arg(params.size());
    }
};

// Splits at `sep` outside parentheses and double quotes.
QStringList splitTop(const QString& s, QChar sep = QLatin1Char(',')) {
    QStringList out;
    QString cur;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (quoted) {
            cur += ch;
            // A backslash inside quotes takes the next character along, so that an escaped quote
            // does not end the quoted part.
            if (ch == QLatin1Char('\\') && i + 1 < s.size())
                cur += s[++i];
            else if (ch == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (ch == QLatin1Char('"'))
            quoted = true;
        else if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if (ch == sep && depth == 0) {
            out << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // An open quote or parenthesis would have swallowed the separators after it, so the split
    // cannot be relied on and the whole text is refused.
    if (depth != 0 || quoted)
        throw parseError(QStringLiteral("unbalanced parentheses or quotes"), excerpt(s));
    out << cur;
    return out;
}

// One element of an in.(...) list: double quotes with backslash escapes, or plain text.
QString unquote(const QString& v) {
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
        QString out;
        for (qsizetype i = 1; i < v.size() - 1; ++i) {
            // The bound stops before the closing quote, so a backslash standing right before it is
            // kept as an ordinary character.
            if (v[i] == QLatin1Char('\\') && i + 1 < v.size() - 1) ++i;
            out += v[i];
        }
        return out;
    }
    return v;
}

// The gate between a client's column name and the SQL: an unknown name throws 42703 with status
// 400, as PostgreSQL itself would report it, and a known one comes back quoted behind the
// qualifier.
QString columnRef(const Table& t, const QString& col, const QString& qualifier) {
    if (!t.has(col))
        throw QueryError{400,
                         QStringLiteral("42703"),
                         QStringLiteral("column %1.%2 does not exist").arg(t.name, col),
                         {}};
    return qualifier + QLatin1Char('.') + q(col);
}

// "op.value" or "not.op.value" applied to one column.
QString condition(const Table& t, const QString& col, QString expr, const QString& qualifier,
                  Sql& sql) {
    // One leading "not." is taken off here and the finished test is wrapped in NOT (...) at the
    // end. In SQL the negation of null is still null, so not.eq.1 does not select rows where the
    // column is null.
    bool negate = false;
    if (expr.startsWith(QLatin1String("not."))) {
        negate = true;
        expr = expr.mid(4);
    }
    // Only the first dot separates operator and value, so eq.1.5 compares with 1.5. A missing
    // operator, as in ".5", is refused along with text that has no dot.
    const qsizetype dot = expr.indexOf(QLatin1Char('.'));
    if (dot <= 0) throw parseError(QStringLiteral("failed to parse filter (%1)").arg(expr));
    const QString op = expr.left(dot);
    const QString value = expr.mid(dot + 1);
    const QString ref = columnRef(t, col, qualifier);
    // The SQL operator comes from this fixed table and the client's word is only the key to it;
    // the value itself goes in as a bound parameter.
    static const QHash<QString, QString> compare{{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                 {"gte", ">="}, {"lt", "<"},   {"lte", "<="},
                                                 {"cs", "@>"},  {"cd", "<@"},  {"ov", "&&"}};
    QString out;
    if (compare.contains(op)) {
        // For the array operators cs.(1,2) is rewritten to {1,2}, PostgreSQL's array literal;
        // values already in braces, or JSON and range values, are bound as they came.
        QString v = value;
        // Array operators also accept the (a,b) list form.
        if ((op == "cs" || op == "cd" || op == "ov") && v.startsWith('(') && v.endsWith(')'))
            v = QLatin1Char('{') + v.mid(1, v.size() - 2) + QLatin1Char('}');
        out = ref + QLatin1Char(' ') + compare.value(op) + QLatin1Char(' ') + sql.bind(v);
    } else if (op == "like" || op == "ilike") {
        QString pattern = value;
        // The asterisk is the URL-friendly wildcard, as a percent sign would need escaping there:
        // like.*foo* matches with %foo%. A percent sign that does arrive keeps its meaning.
        pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
        // The cast to text lets patterns be used on columns that are not text, such as numbers and
        // dates.
        out = ref + QStringLiteral("::text ") + (op == "like" ? "LIKE " : "ILIKE ") +
              sql.bind(pattern);
    } else if (op == "match" || op == "imatch") {
        out = ref + QStringLiteral("::text ") + (op == "match" ? "~ " : "~* ") + sql.bind(value);
    } else if (op == "isdistinct") {
        // Unlike <>, this treats null as an ordinary value: a null column is distinct from 5, so
        // its row is selected.
        out = ref + QStringLiteral(" IS DISTINCT FROM ") + sql.bind(value);
    } else if (op == "is") {
        static const QHash<QString, QString> is{{"null", "IS NULL"},
                                                {"not_null", "IS NOT NULL"},
                                                {"true", "IS TRUE"},
                                                {"false", "IS FALSE"},
                                                {"unknown", "IS UNKNOWN"}};
        // The word is lowered before the lookup, so is.NULL works too. Only the fixed SQL from the
        // table is written, since IS takes a keyword here and cannot take a parameter.
        const QString k = value.toLower();
        if (!is.contains(k))
            throw parseError(QStringLiteral("failed to parse filter (%1)").arg(expr));
        out = ref + QLatin1Char(' ') + is.value(k);
    } else if (op == "in") {
        if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
            throw parseError(QStringLiteral("failed to parse filter (%1)").arg(excerpt(expr)));
        const QString inner = value.mid(1, value.size() - 2);
        // in.() has to be caught before splitting, because splitTop() would answer one empty item
        // and the test would look for an empty string.
        const QStringList items = inner.isEmpty() ? QStringList() : splitTop(inner);
        if (items.size() > kMaxListItems)
            throw parseError(QStringLiteral("failed to parse filter (%1)").arg(excerpt(expr)),
                             QStringLiteral("the list has %1 items; at most %2 are accepted")
                                 .arg(items.size())
                                 .arg(kMaxListItems));
        // One array parameter, however long the list: a placeholder per item would give
        // PostgreSQL's parser one level of nesting per item.
        QString array = QStringLiteral("{");
        // Each item is quoted in the array literal, so commas, braces and the word NULL inside an
        // item stay plain text. Example: (1,"a,b") becomes {"1","a,b"}.
        for (qsizetype i = 0; i < items.size(); ++i) {
            QString item = unquote(items[i]);
            // Backslashes must be doubled before quotes are escaped; the other way round, the
            // backslashes just added for the quotes would be doubled as well and the quotes would
            // end the item.
            item.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            item.replace(QLatin1Char('"'), QLatin1String("\\\""));
            if (i > 0) array += QLatin1Char(',');
            array += QLatin1Char('"') + item + QLatin1Char('"');
        }
        array += QLatin1Char('}');
        // The type name is needed only for array columns, where it is written into the SQL as a
        // cast; it comes from the catalogue, not from the request.
        const QString type = t.types.value(col);
        if (items.isEmpty())
            out = QStringLiteral("false");
        else if (type.endsWith(QLatin1String("[]")))
            // "= ANY" would want an array of arrays: each item is read as one array value.
            out = ref + QStringLiteral(" IN (SELECT _v::") + type +
                  QStringLiteral(" FROM unnest(") + sql.bind(array) +
                  QStringLiteral("::text[]) _v)");
        else
            out = ref + QStringLiteral(" = ANY (") + sql.bind(array) + QLatin1Char(')');
    } else {
        throw parseError(QStringLiteral("failed to parse filter (%1)").arg(expr),
                         QStringLiteral("unknown operator %1").arg(op));
    }
    // The parentheses make NOT cover the complete test, whatever operators it was built from.
    return negate ? QStringLiteral("NOT (") + out + ')' : out;
}

// A logic tree, "(a.eq.1,or(b.gt.2,not.and(c.is.null,d.lt.3)))", read in one pass from left
// to right: each character is looked at once, and nesting is bounded, so neither a deep nor a
// long tree can hold a worker or exhaust its stack.
class LogicTree {
public:
    // Keeps references to its four arguments, so it must not outlive them; logic() builds and uses
    // it within one expression.
    LogicTree(const Table& t, const QString& text, const QString& qualifier, Sql& sql)
        : t_(t)
        , s_(text)
        , qualifier_(qualifier)
        , sql_(sql) {}

    // The whole text as one group joined by `op`.
    QString parse(const QString& op) {
        // The outermost group has depth 1. Text left over after its closing parenthesis is an
        // error: "(a.eq.1)x" stops at position 8, where the x is.
        const QString out = group(op, 1);
        if (i_ != s_.size()) fail();
        return out;
    }

private:
    // Reports the cursor's position unless details are given. The position is limited to the
    // text's length, because skipping an escaped character can move the cursor one past the end.
    [[noreturn]] void fail(const QString& details = {}) const {
        throw parseError(
            QStringLiteral("failed to parse logic tree (%1)").arg(excerpt(s_)),
            details.isEmpty()
                ? QStringLiteral("unexpected text at position %1").arg(std::min(i_, s_.size()))
                : details);
    }
    // Looks ahead without moving the cursor. The cursor must not be beyond the end of the text,
    // which holds at the start of an item because the character before it was just consumed.
    bool at(QLatin1String word) const { return QStringView(s_).sliced(i_).startsWith(word); }

    // "(item,item,...)" at i_, joined by `op`.
    QString group(const QString& op, int depth) {
        // Tested before descending, as group() and item() call each other and each level of
        // parentheses takes a further pair of stack frames.
        if (depth > kMaxLogicDepth)
            fail(QStringLiteral("the logic tree is nested more than %1 levels deep")
                     .arg(kMaxLogicDepth));
        if (i_ >= s_.size() || s_[i_] != QLatin1Char('(')) fail();
        ++i_;
        QStringList parts;
        for (;;) {
            // At least one item is read, so "()" is refused: item() finds empty text there, which
            // is not a condition.
            parts << item(depth);
            if (i_ >= s_.size()) fail(QStringLiteral("a group is not closed"));
            // item() leaves the cursor on the delimiter and it is consumed here: a closing
            // parenthesis ends this group, a comma leads to the next item, anything else is an
            // error.
            const QChar c = s_[i_++];
            if (c == QLatin1Char(')')) break;
            if (c != QLatin1Char(',')) fail();
        }
        // The group keeps its own parentheses, so it can be placed under AND, OR or NOT without a
        // change in precedence.
        return QLatin1Char('(') + parts.join(op == "or" ? " OR " : " AND ") + QLatin1Char(')');
    }

    // "col.op.value", "or(...)", "not.and(...)"; ends before the ',' or ')' that follows it.
    QString item(int depth) {
        const qsizetype start = i_;
        bool negate = false;
        // The opening parenthesis is part of the match, so a column called "not", as in not.eq.1,
        // is still read as a condition. Skipping 4 characters passes "not." and leaves the cursor
        // on the word.
        if (at(QLatin1String("not.or(")) || at(QLatin1String("not.and("))) {
            negate = true;
            i_ += 4;
        }
        for (const char* op : {"or", "and"}) {
            const QLatin1String word(op);
            // The word counts as a group only when a parenthesis follows directly; "order.eq.1"
            // also begins with "or" but goes on to be read as a condition.
            if (at(word) && i_ + word.size() < s_.size() && s_[i_ + word.size()] == '(') {
                i_ += word.size();
                const QString inner = group(QString(word), depth + 1);
                return negate ? QStringLiteral("NOT ") + inner : inner;
            }
        }
        // A condition: up to a ',' or ')' outside its own parentheses and double quotes.
        int nesting = 0;
        // Together with nesting this finds the end of the condition without splitting its value.
        // In (a.in.(1,2),b.eq.3) the comma between 1 and 2 lies at nesting 1 and is passed over;
        // the one after the inner parenthesis ends the item.
        bool quoted = false;
        for (; i_ < s_.size(); ++i_) {
            const QChar c = s_[i_];
            if (quoted) {
                if (c == QLatin1Char('\\'))
                    ++i_;
                else if (c == QLatin1Char('"'))
                    quoted = false;
            } else if (c == QLatin1Char('"')) {
                quoted = true;
            } else if (c == QLatin1Char('(')) {
                ++nesting;
            } else if (c == QLatin1Char(')')) {
                // A closing parenthesis that this condition did not open belongs to the enclosing
                // group, so it is left for group() to read.
                if (nesting == 0) break;
                --nesting;
            } else if (c == QLatin1Char(',') && nesting == 0) {
                break;
            }
        }
        // Running off the end is an error as well, since an item must be followed by a comma or a
        // closing parenthesis.
        if (quoted || nesting != 0 || i_ >= s_.size())
            fail(QStringLiteral("unbalanced parentheses or quotes"));
        const QString text = s_.mid(start, i_ - start);
        // The first dot ends the column name and the rest is left to condition(), which also takes
        // a "not." there: c.not.is.null becomes column c with not.is.null.
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        if (dot <= 0) fail(QStringLiteral("\"%1\" is not a condition").arg(excerpt(text)));
        if (++sql_.conditions > kMaxConditions)
            throw parseError(QStringLiteral("failed to parse logic tree (%1)").arg(excerpt(s_)),
                             QStringLiteral("more than %1 conditions").arg(kMaxConditions));
        return condition(t_, text.left(dot), text.mid(dot + 1), qualifier_, sql_);
    }

    const Table& t_;
    const QString& s_;
    const QString& qualifier_;
    Sql& sql_;
    // The cursor, shared by group() and item(); it only moves forward, which is what keeps the
    // reading to a single pass.
    qsizetype i_ = 0;
};

QString logic(const Table& t, const QString& op, const QString& body, const QString& qualifier,
              Sql& sql) {
    return LogicTree(t, body, qualifier, sql).parse(op);
}

// Query parameters that steer a request and are not filters; where() skips them. A column with one
// of these names can still be tested inside an or=(...) or and=(...) tree.
bool reserved(const QString& key) {
    static const QStringList keys{"select",      "order",   "limit", "offset",
                                  "on_conflict", "columns", "apikey"};
    return keys.contains(key);
}

// The WHERE clause of every filter parameter; "true" without filters.
QString where(const Table& t, const HttpRequest& r, const QString& qualifier, Sql& sql,
              int* count = nullptr) {
    // Values are bound to `sql` as the parts are built, so whatever the caller bound earlier keeps
    // the lower numbers. The parts are joined by AND: age=gt.5 and or=(a.eq.1,b.eq.2) select rows
    // that satisfy both.
    QStringList parts;
    for (const auto& [key, value] : r.query) {
        if (reserved(key)) continue;
        if (key == "or" || key == "and")
            parts << logic(t, key, value, qualifier, sql);
        else if (key == "not.or" || key == "not.and")
            parts << QStringLiteral("NOT ") + logic(t, key.mid(4), value, qualifier, sql);
        else if (++sql.conditions > kMaxConditions)
            throw parseError(QStringLiteral("too many filters"),
                             QStringLiteral("more than %1 conditions").arg(kMaxConditions));
        else
            parts << condition(t, key, value, qualifier, sql);
    }
    // A logic tree counts as one part however many conditions it holds; change() only needs to
    // know whether there was a filter at all.
    if (count) *count = int(parts.size());
    return parts.isEmpty() ? QStringLiteral("true") : parts.join(" AND ");
}

// Returns text with a leading space, or nothing, so that read() can put it straight behind the
// filter. "a.desc.nullslast,b" gives ORDER BY a DESC NULLS LAST, b ASC, with both names qualified
// and quoted.
QString orderBy(const Table& t, const QString& texto, const QString& qualifier) {
    if (texto.isEmpty()) return {};
    QStringList parts;
    for (const QString& item : texto.split(QLatin1Char(','))) {
        QStringList bits = item.split(QLatin1Char('.'));
        // Splitting yields at least one piece even for empty text, so there is a first one to
        // take; an empty name is then refused by columnRef().
        const QString col = bits.takeFirst();
        QString dir = QStringLiteral("ASC");
        QString nulls;
        for (const QString& b : bits) {
            if (b == "asc")
                dir = "ASC";
            else if (b == "desc")
                dir = "DESC";
            else if (b == "nullsfirst")
                nulls = " NULLS FIRST";
            else if (b == "nullslast")
                nulls = " NULLS LAST";
            else
                throw parseError(QStringLiteral("failed to parse order (%1)").arg(texto));
        }
        parts << columnRef(t, col, qualifier) + QLatin1Char(' ') + dir + nulls;
    }
    return QStringLiteral(" ORDER BY ") + parts.join(", ");
}

// The select list over `qualifier`; `*` becomes every column when `expand` is set.
QString selectList(const Table& t, const QString& texto, const QString& qualifier, bool expand) {
    const QString s = texto.isEmpty() ? QStringLiteral("*") : texto;
    QStringList parts;
    for (QString item : splitTop(s)) {
        item = item.trimmed();
        if (item == "*") {
            // Writes pass `expand` because their rows come from the _w step, which in insert()
            // carries an extra pgrst_inserted column that a plain star would send to the client.
            if (!expand)
                parts << qualifier + QStringLiteral(".*");
            else
                for (const QString& c : t.columns)
                    parts << qualifier + '.' + q(c);
            continue;
        }
        if (item.contains(QLatin1Char('(')))
            throw parseError(QStringLiteral("embedded resources are not offered here"), item);
        QString alias;
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // A single colon marks an alias, so "n:name" selects name under the JSON key n. In
        // "name::text" the first colon begins a cast, so nothing is cut off and the text reaches
        // the refusal of casts below.
        if (colon > 0 && item.mid(colon, 2) != QLatin1String("::")) {
            alias = item.left(colon);
            item = item.mid(colon + 1);
        }
        if (item.contains(QLatin1String("::")))
            throw parseError(QStringLiteral("casts in select are not offered here"), item);
        parts << columnRef(t, item, qualifier) + (alias.isEmpty() ? QString() : " AS " + q(alias));
    }
    return parts.join(", ");
}

// Reads limit and offset; `what` names the parameter in the message. A number too large for 64
// bits is refused too.
qint64 nonNegative(const QString& v, const char* what) {
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Needed beside toLongLong(), which would by itself take a sign, as in "+5".
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!ok || n < 0 || !digits.match(v).hasMatch())
        throw parseError(QStringLiteral("\"%1\" is not a valid %2").arg(v, QLatin1String(what)));
    return n;
}

struct Prefer {
    QString ret;        // minimal, representation, headers-only
    QString resolution; // merge-duplicates, ignore-duplicates
    // Set by the mere presence of count=, whatever its value, so count=planned also gets the exact
    // count.
    bool count = false;
};

// Reads the Prefer headers part by part: "return=minimal, count=exact" sets two fields. Parts that
// are not one key and one value are skipped without an error, and a later value replaces an
// earlier one.
Prefer prefer(const HttpRequest& r) {
    Prefer out;
    for (const auto& h : r.headers) {
        if (h.first != "prefer") continue;
        for (const QByteArray& part : h.second.split(',')) {
            const QList<QByteArray> kv = part.trimmed().split('=');
            if (kv.size() != 2) continue;
            const QString k = QString::fromLatin1(kv[0].trimmed());
            const QString v = QString::fromLatin1(kv[1].trimmed());
            if (k == "return")
                out.ret = v;
            else if (k == "resolution")
                out.resolution = v;
            else if (k == "count")
                out.count = true;
        }
    }
    return out;
}

bool wantsObject(const HttpRequest& r) {
    return r.header("accept").contains("application/vnd.pgrst.object+json");
}

QString contentRange(qint64 offset, qint64 rows, std::optional<qint64> total) {
    const QString all = total ? QString::number(*total) : QStringLiteral("*");
    if (rows == 0) return QStringLiteral("*/") + all;
    return QStringLiteral("%1-%2/%3").arg(offset).arg(offset + rows - 1).arg(all);
}

// Answers a JSON array of rows, or one object when the client asked for exactly one.
HttpResponse rowsAnswer(int status, const QByteArray& array, qint64 rows, bool singular) {
    if (!singular) return HttpResponse::json(status, array);
    // The number of rows comes from the database, so the one-object rule is settled before the
    // JSON is parsed.
    if (rows != 1)
        throw QueryError{406, QStringLiteral("PGRST116"),
                         QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                         QStringLiteral("The result contains %1 rows").arg(rows)};
    const auto v = parseJson(array);
    HttpResponse out = HttpResponse::json(status, v ? v->toArray().first() : QJsonValue());
    // Relies on HttpResponse::json() placing the content type as the first header, and replaces
    // its value with the one-object media type.
    out.headers[0].second = "application/vnd.pgrst.object+json; charset=utf-8";
    return out;
}

} // namespace

// Empty details and hint are sent as JSON null rather than as empty strings, so the body has the
// same four keys whichever error it carries.
HttpResponse RestService::error(int status, const QString& code, const QString& message,
                                const QString& details, const QString& hint) {
    QJsonObject o{{"code", code},
                  {"message", message},
                  {"details", details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                  {"hint", hint.isEmpty() ? QJsonValue() : QJsonValue(hint)}};
    return HttpResponse::json(status, o);
}

// Maps an SQLSTATE to an HTTP status. Exact codes are tested before the two-character classes:
// P0001, a plain RAISE, stays 400 although class P0 gives 500, and 25006, a write in a read-only
// transaction, gives 405 although class 25 gives 500.
HttpResponse RestService::dbError(const DbError& e, const Caller& caller) {
    const QString s = e.sqlstate;
    auto starts = [&](const char* prefix) { return s.startsWith(QLatin1String(prefix)); };
    // Kept for codes that no branch names, among them bad input values. A raised PT418 answers
    // 418, while PT099 is outside the accepted range and ends with this 400.
    int status = 400;
    // A foreign key or unique violation: the request is well formed but conflicts with rows that
    // exist.
    if (s == "23503" || s == "23505")
        status = 409;
    else if (s == "42501")
        status = caller.role == "anon" ? 401 : 403;
    else if (s == "42P01" || s == "42883")
        status = 404;
    else if (s == "P0001")
        status = 400;
    else if (s == "25006")
        status = 405;
    else if (starts("08") || starts("53"))
        status = 503;
    else if (const int raised = s.mid(2).toInt(); starts("PT") && raised >= 100 && raised < 600)
        status = raised; // PostgREST's own: an error raised as PTnnn answers nnn
    else if (starts("0L") || starts("0P") || starts("28"))
        status = 403;
    else if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") ||
             starts("3B") || starts("40") || starts("54") || starts("55") || starts("57") ||
             starts("58") || starts("F0") || starts("HV") || starts("P0") || starts("XX") ||
             s == "42P17")
        status = 500;
    return error(status, s, e.message, e.detail, e.hint);
}

namespace {

// What every kind of request works with.
// Wraps a query whose first column is an answer's JSON text: the database measures that text
// and hands it over only when it is at most `max` bytes long (never with `max` below zero), its
// length in an added last column, so no answer past the bound ever reaches this server.
QString boundedAnswer(const QString& query, int columns, qint64 max) {
    // Named here in full: every word of the server's SQL is written out in its sources.
    static const QStringList names{QStringLiteral("_c0"), QStringLiteral("_c1"),
                                   QStringLiteral("_c2")};
    // Example with two columns and a bound of 1000: the outer select yields the text or null, then
    // _c1, then the length. Its columns are numbered 0, 1 and 2, so the length is found at the
    // index equal to `columns`.
    Q_ASSERT(columns >= 1 && columns <= names.size());
    QStringList outer{
        QStringLiteral("CASE WHEN octet_length(_a._c0) <= %1 THEN _a._c0 END").arg(max)};
    for (int c = 1; c < columns; ++c)
        outer << "_a." + names[c];
    outer << QStringLiteral("octet_length(_a._c0)");
    // The query is joined with + and not substituted with arg(), so a "%1" inside a name the
    // client chose is left alone. It may refer to a WITH step that the caller puts in front of the
    // whole.
    return "SELECT " + outer.join(", ") + " FROM (" + query + ") _a(" +
           names.mid(0, columns).join(", ") + ")";
}

// The answer's JSON from a query wrapped by boundedAnswer(); refused, with the transaction it
// ran in, when it was longer than the bound.
QByteArray answerJson(const Result& res, int columns, qint64 max) {
    // Reads the added length column, which is present even when the text itself was withheld as
    // too long. Throwing from here matters: the callers run it inside asCaller(), before the work
    // is finished.
    const qint64 length = res.text(0, columns).toLongLong();
    if (length > max)
        throw QueryError{400,
                         QStringLiteral("54000"),
                         QStringLiteral("The answer would take %1 bytes, more than this server "
                                        "sends at once (%2): ask for fewer rows or columns")
                             .arg(length)
                             .arg(max),
                         {}};
    return res.bytes(0, 0);
}

// Holds references only and lives on handle()'s stack for one request. The connection in it is for
// the client's statements; catalogue lookups use the other one, which call() receives separately.
struct Context {
    const HttpRequest& r;
    const Caller& caller;
    const Config& config;
    Connection& db;
};

// Runs a write wrapped by boundedAnswer() as the caller; its rows' JSON goes to `answer` when
// they were asked back (`max` not below zero), and past the bound the write is undone.
Result runWrite(const Context& ctx, const QString& query, const Params& params, int columns,
                qint64 max, QByteArray& answer) {
    return asCaller(ctx.db, ctx.caller, [&] {
        // `columns` must be the number given to boundedAnswer() for this query, as the length is
        // looked up by it. The result is returned as well, for the row counts in its other
        // columns.
        Result out = ctx.db.exec(query, params);
        if (max >= 0) answer = answerJson(out, columns, max);
        return out;
    });
}

HttpResponse unsupported(const HttpRequest& r) {
    return RestService::error(
        405, QStringLiteral("PGRST117"),
        QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(r.method)));
}

// POST /rpc/<name>: the overload whose named inputs cover the arguments, called with them.
HttpResponse call(const Context& ctx, Connection& catalogue, const QString& name) {
    const HttpRequest& r = ctx.r;
    const Caller& caller = ctx.caller;
    Connection& db = ctx.db;
    if (r.method != "POST") return unsupported(r);
    QJsonObject args;
    // A blank body means a call without arguments; otherwise the body must be one JSON object
    // whose keys are argument names.
    if (!r.body.trimmed().isEmpty()) {
        const auto body = parseJson(r.body);
        if (!body || !body->isObject())
            return RestService::error(400, QStringLiteral("PGRST102"),
                                      QStringLiteral("Empty or invalid json"));
        args = body->toObject();
    }
    // Overloads of the name whose named inputs cover the arguments sent.
    Result fns = catalogue.exec(
        QStringLiteral("SELECT p.oid, p.proretset, format_type(p.prorettype, NULL), t.typtype, "
                       "  p.pronargs, p.pronargdefaults, "
                       "  coalesce(array_to_json(p.proargnames), '[]'), "
                       "  coalesce(array_to_json(p.proargmodes), 'null'), "
                       "  (SELECT coalesce(json_agg(format_type(x, NULL) ORDER BY o), '[]') "
                       "     FROM unnest(p.proargtypes) WITH ORDINALITY u(x, o)), "
                       "  (SELECT coalesce(json_agg(tt.typcategory ORDER BY o), '[]') "
                       "     FROM unnest(p.proargtypes) WITH ORDINALITY u(x, o) "
                       "     JOIN pg_catalog.pg_type tt ON tt.oid = u.x) "
                       "FROM pg_catalog.pg_proc p "
                       "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                       "JOIN pg_catalog.pg_type t ON t.oid = p.prorettype "
                       "WHERE n.nspname = 'public' AND p.proname = $1 AND p.prokind = 'f' "
                       "ORDER BY p.pronargs"),
        {p(name)});
    // The overloads arrive ordered by their number of inputs and the first that fits is called, so
    // the one with the fewest inputs wins.
    for (int i = 0; i < fns.rows(); ++i) {
        const QJsonArray names = parseJson(fns.bytes(i, 6)).value_or(QJsonArray()).toArray();
        const QJsonValue modes = parseJson(fns.bytes(i, 7)).value_or(QJsonValue());
        const QJsonArray types = parseJson(fns.bytes(i, 8)).value_or(QJsonArray()).toArray();
        const QJsonArray cats = parseJson(fns.bytes(i, 9)).value_or(QJsonArray()).toArray();
        const int nargs = fns.text(i, 4).toInt();
        const int ndefaults = fns.text(i, 5).toInt();
        // Input argument names in order (modes i, b, v count as inputs).
        QStringList inputs;
        for (int a = 0; a < names.size(); ++a) {
            // PostgreSQL stores no modes when a function has inputs only, so a missing list means
            // "i" throughout. Output and table columns are dropped here, which lines inputs up
            // with types and cats, as those describe inputs alone.
            const QString mode = modes.isArray() ? modes.toArray().at(a).toString() : "i";
            if (mode == "i" || mode == "b" || mode == "v") inputs << names.at(a).toString();
        }
        if (inputs.size() != nargs) continue; // unnamed arguments cannot be matched
        bool fits = true;
        // Two tests decide: no argument sent may be unknown to the function, and no required input
        // may be absent.
        for (const QString& k : args.keys())
            fits = fits && inputs.contains(k);
        // In PostgreSQL the inputs with defaults are the last ones. With 3 inputs and 1 default
        // the first two must be sent and the third may be left out.
        for (int a = 0; a < nargs - ndefaults; ++a)
            fits = fits && args.contains(inputs[a]);
        if (!fits) continue;

        Sql sql;
        // The arguments travel as one JSON parameter, $1, from which each input is picked by its
        // bound name. Without arguments no expression would refer to it, so nothing is bound.
        const QString body = args.isEmpty() ? QString() : sql.bind(QString::fromUtf8(toJson(args)));
        QStringList named;
        for (int a = 0; a < nargs; ++a) {
            // An input left out is not mentioned in the call, and the named notation lets
            // PostgreSQL fill in its default.
            if (!args.contains(inputs[a])) continue;
            const QString key = sql.bind(inputs[a]);
            const QString type = types.at(a).toString();
            const QString v = QStringLiteral("(%1::jsonb -> %2)").arg(body, key);
            QString expr;
            // JSON inputs take the value through ->, which keeps it as JSON; ->> would strip the
            // quotes from a string. Array inputs are rebuilt from the elements' text, and the
            // others are cast from text: {"n":5} for an integer n becomes n => ($1::jsonb ->>
            // $2)::integer.
            if (type == "json" || type == "jsonb")
                expr = v + "::" + type;
            else if (cats.at(a).toString() == "A")
                expr = QStringLiteral("(CASE jsonb_typeof(%1) WHEN 'array' THEN ARRAY(SELECT "
                                      "jsonb_array_elements_text(%1)) ELSE NULL END)::%2")
                           .arg(v, type);
            else
                expr = QStringLiteral("(%1::jsonb ->> %2)::%3").arg(body, key, type);
            named << q(inputs[a]) + " => " + expr;
        }
        const QString fn = QStringLiteral("public.") + q(name) + '(' + named.join(", ") + ')';
        const bool set = fns.boolean(i, 1);
        const QString ret = fns.text(i, 2);
        const QString kind = fns.text(i, 3);
        QString query;
        const qint64 max = ctx.config.maxAnswer;
        // The shape of the result decides the query: a set becomes a JSON array, empty if there
        // are no rows; a void function is run for its effect; a composite goes into FROM so that
        // its row becomes an object; the rest is converted as a single value.
        if (set)
            query = boundedAnswer("SELECT coalesce(json_agg(_r), '[]')::text FROM " + fn + " _r", 1,
                                  max);
        else if (ret == "void")
            query = "SELECT " + fn;
        else if (kind == "c" || ret == "record")
            query = boundedAnswer("SELECT to_json(_r)::text FROM " + fn + " _r", 1, max);
        else
            query = boundedAnswer("SELECT to_json(" + fn + ")::text", 1, max);
        const QByteArray out = asCaller(db, caller, [&] {
            Result res = db.exec(query, sql.params);
            // The void query is not wrapped by boundedAnswer(), so it has no length column and
            // must not reach answerJson().
            if (ret == "void" && !set) return QByteArray();
            return res.rows() ? answerJson(res, 1, max) : QByteArray("null");
        });
        if (ret == "void" && !set) return HttpResponse::empty(204);
        return HttpResponse::json(200, out);
    }
    // Reached when no overload fitted, including when no function has the name; the argument names
    // are listed to show the client what was looked for.
    QStringList keys = args.keys();
    return RestService::error(
        404, QStringLiteral("PGRST202"),
        QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
            .arg(name, keys.join(", ")),
        QStringLiteral("Searched for the function public.%1 with parameters %2 or "
                       "with a single unnamed json/jsonb parameter, but no matches "
                       "were found in the schema cache.")
            .arg(name, keys.join(", ")));
}

// The first `to - from + 1` rows of a "Range: from-to" header, capped where it overflows.
std::optional<qint64> rangeLength(qint64 from, const QString& to) {
    // "20-" has no end, so it sets an offset but no limit.
    if (to.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 last = to.toLongLong(&ok);
    // The text is digits only here, so a failed conversion means a number too large. The second
    // test guards the + 1: from 0 to the largest 64-bit value would overflow. "0-9" gives 10, and
    // "9-0" gives -8, which read() refuses.
    if (!ok || last - from == std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    return last - from + 1;
}

// GET and HEAD.
HttpResponse read(const Context& ctx, const Table& t) {
    const HttpRequest& r = ctx.r;
    const Prefer pref = prefer(r);
    const QString target = QStringLiteral("public.") + q(t.name);
    // Only filter values are bound in here. Limit and offset are written as digits instead, which
    // leaves the same parameter list fitting the count query as well.
    Sql sql;
    const QString filter = where(t, r, "_t", sql);
    const QString order = orderBy(t, r.queryValue("order"), "_t");
    qint64 offset = r.hasQuery("offset") ? nonNegative(r.queryValue("offset"), "offset") : 0;
    std::optional<qint64> limit;
    if (r.hasQuery("limit")) limit = nonNegative(r.queryValue("limit"), "limit");
    const QByteArray range = r.header("range");
    if (!range.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("^(\\d+)-(\\d*)$"));
        const auto m = re.match(QString::fromLatin1(range).trimmed());
        // A Range header of another form, such as one with a unit, is ignored and the whole
        // selection is answered.
        if (m.hasMatch()) {
            bool ok = false;
            const qint64 from = m.captured(1).toLongLong(&ok);
            const auto length = rangeLength(from, m.captured(2));
            // The first test catches a start too large for 64 bits, the second an end that lies
            // before the start; both answer 416.
            if (!ok || (length && *length <= 0))
                return RestService::error(416, QStringLiteral("PGRST103"),
                                          QStringLiteral("Requested range not satisfiable"));
            // The header's start replaces the offset parameter, while its length can only tighten
            // the limit: limit=5 with Range 10-29 reads 5 rows from offset 10.
            offset = from;
            if (length) limit = limit ? std::min(*limit, *length) : *length;
        }
    }
    // The hosted service caps every read; clients must page.
    const qint64 cap =
        ctx.config.maxRows > 0 ? ctx.config.maxRows : std::numeric_limits<int>::max();
    const qint64 effective = limit ? std::min(*limit, cap) : cap;
    const QString list = selectList(t, r.queryValue("select"), "_t", false);
    // One substitution pass: names the client chose may themselves contain "%1".
    const QString query = boundedAnswer(
        QStringLiteral("SELECT coalesce(json_agg(_x), '[]')::text, count(*) FROM ("
                       "SELECT %1 FROM %2 _t WHERE %3%4 LIMIT %5 OFFSET %6) _x")
            .arg(list, target, filter, order, QString::number(effective), QString::number(offset)),
        2, ctx.config.maxAnswer);
    // Carries what the answer needs out of the lambda, where the database results are read.
    struct Out {
        QByteArray body;
        qint64 rows;
        std::optional<qint64> total;
    };
    const Out out = asCaller(ctx.db, ctx.caller, [&] {
        Result res = ctx.db.exec(query, sql.params);
        Out o{answerJson(res, 2, ctx.config.maxAnswer), res.text(0, 1).toLongLong(), std::nullopt};
        if (pref.count) {
            // The same filter text and parameters without limit and offset give the total over all
            // pages. It runs inside the same asCaller() call, so it counts as the caller too.
            Result n =
                ctx.db.exec("SELECT count(*) FROM " + target + " _t WHERE " + filter, sql.params);
            o.total = n.text(0, 0).toLongLong();
        }
        return o;
    });
    int status = 200;
    // 206 tells that the rows are only part of a known total: 10 rows of 95 answer 206, all 95
    // from offset 0 answer 200. Without a count the total is unknown and the status stays 200.
    if (out.total && (offset > 0 || out.rows < *out.total) && *out.total > 0) status = 206;
    HttpResponse resp = rowsAnswer(status, out.body, out.rows, wantsObject(r));
    resp.with("Content-Range", contentRange(offset, out.rows, out.total).toLatin1());
    // The body goes last, after the status and Content-Range were worked out from it, so HEAD gets
    // the same ones as GET.
    if (r.method == "HEAD") resp.body.clear();
    return resp;
}

// The answer of a write: the rows when the client asked for them, else an empty body.
HttpResponse writeAnswer(const HttpRequest& r, int status, const QByteArray& body, qint64 rows) {
    const Prefer pref = prefer(r);
    const bool representation = pref.ret == "representation";
    // Without rows to send, a 200 becomes 204 No Content, while a 201 from an insert stays as it
    // is.
    HttpResponse resp = representation ? rowsAnswer(status, body, rows, wantsObject(r))
                                       : HttpResponse::empty(status == 200 ? 204 : status);
    resp.with("Content-Range", QStringLiteral("*/%1").arg(rows).toLatin1());
    if (!pref.ret.isEmpty()) resp.with("Preference-Applied", ("return=" + pref.ret).toLatin1());
    return resp;
}

HttpResponse unknownColumn(const Table& t, const QString& column) {
    return RestService::error(
        400, QStringLiteral("PGRST204"),
        QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
            .arg(column, t.name));
}

// POST: insert, or upsert with a resolution preference.
HttpResponse insert(const Context& ctx, const Table& t) {
    const HttpRequest& r = ctx.r;
    const Prefer pref = prefer(r);
    const QString target = QStringLiteral("public.") + q(t.name);
    // Built before the body is looked at, so a bad select is refused before a statement runs.
    const QString returning = selectList(t, r.queryValue("select"), "_t", true);
    const auto body = parseJson(r.body);
    if (!body || (!body->isObject() && !body->isArray()))
        return RestService::error(400, QStringLiteral("PGRST102"),
                                  QStringLiteral("Empty or invalid json"));
    // A single object is treated as a list of one, so one form of statement serves both.
    QJsonArray rows = body->isArray() ? body->toArray() : QJsonArray{body->toObject()};
    QStringList columns;
    // With this parameter only the columns it lists are written and other keys in the body are
    // ignored. A listed column that a row lacks is written as null. Double quotes around a name
    // are taken off.
    if (r.hasQuery("columns")) {
        for (QString c : r.queryValue("columns").split(QLatin1Char(','))) {
            c = c.trimmed();
            if (c.startsWith('"') && c.endsWith('"') && c.size() >= 2) c = c.mid(1, c.size() - 2);
            if (!columns.contains(c)) columns << c;
        }
    } else {
        // Without it the columns are the union of the keys in the rows. For [{"a":1},{"b":2}] both
        // a and b are written, and each row gets null, not the column's default, where it lacks
        // the key.
        for (const QJsonValue& row : rows) {
            if (!row.isObject())
                return RestService::error(400, QStringLiteral("PGRST102"),
                                          QStringLiteral("All object keys must match"));
            for (const QString& k : row.toObject().keys())
                if (!columns.contains(k)) columns << k;
        }
    }
    for (const QString& c : columns)
        if (!t.has(c)) return unknownColumn(t, c);
    // An empty array is a valid request that inserts nothing; it is answered here, after the
    // column check, without a statement.
    if (rows.isEmpty()) return writeAnswer(r, 201, "[]", 0);
    QStringList cols;
    for (const QString& c : columns)
        cols << q(c);
    Sql sql;
    // The rows stay together as one JSON parameter, however many there are;
    // json_populate_recordset() spreads them out with the table's own column types.
    const QString src = sql.bind(QString::fromUtf8(toJson(rows)));
    QString conflict;
    const bool upsert = !pref.resolution.isEmpty();
    if (upsert) {
        QStringList keys;
        if (r.hasQuery("on_conflict")) {
            for (const QString& c : r.queryValue("on_conflict").split(QLatin1Char(','))) {
                // Called only for its check, which throws on an unknown column; the returned text
                // is not needed because a conflict target takes bare column names.
                columnRef(t, c.trimmed(), "_t");
                keys << q(c.trimmed());
            }
        } else {
            for (const QString& c : t.primaryKey)
                keys << q(c);
        }
        // Happens when on_conflict is absent and the relation has no primary key, as with a view.
        if (keys.isEmpty())
            return RestService::error(
                400, QStringLiteral("PGRST100"),
                QStringLiteral("the table has no primary key to resolve conflicts on"));
        if (pref.resolution == "ignore-duplicates") {
            conflict = " ON CONFLICT (" + keys.join(", ") + ") DO NOTHING";
        } else if (pref.resolution == "merge-duplicates" && cols.isEmpty()) {
            // Rows of defaults have nothing to merge.
            conflict = " ON CONFLICT (" + keys.join(", ") + ") DO NOTHING";
        } else if (pref.resolution == "merge-duplicates") {
            // EXCLUDED is the row that could not be inserted, so a merge overwrites just the
            // columns that were sent and leaves the others as stored.
            QStringList sets;
            for (const QString& c : cols)
                sets << c + " = EXCLUDED." + c;
            conflict = " ON CONFLICT (" + keys.join(", ") + ") DO UPDATE SET " + sets.join(", ");
        } else {
            return RestService::error(400, QStringLiteral("PGRST100"),
                                      QStringLiteral("unknown resolution %1").arg(pref.resolution));
        }
    }
    // In a row that was just inserted xmax is 0, while one rewritten by ON CONFLICT DO UPDATE has
    // it set, which tells the two apart in one statement. Other relations report true for each
    // row, so an upsert through a view counts as created.
    const QString inserted = t.plainTable ? QStringLiteral(", (xmax = 0) AS \"pgrst_inserted\"")
                                          : QStringLiteral(", true AS \"pgrst_inserted\"");
    // An object without columns is a row of the table's defaults, as PostgREST inserts it.
    const QString into = cols.isEmpty() ? QString() : " (" + cols.join(", ") + ")";
    // The rows go back only when asked for.
    const qint64 max = pref.ret == "representation" ? ctx.config.maxAnswer : -1;
    // For {"a":1} the first step reads INSERT INTO the table (a) SELECT a FROM
    // json_populate_recordset(...), with its rows kept as _w; the second aggregates _w into the
    // JSON, the row count and the count of new rows. With no columns the select list is empty,
    // which PostgreSQL accepts.
    const QString query =
        QStringLiteral("WITH _w AS (INSERT INTO %1 AS _t%2 SELECT %3 FROM "
                       "json_populate_recordset(NULL::%1, %4::json)%5 RETURNING _t.*%6) ")
            .arg(target, into, cols.join(", "), src, conflict, inserted) +
        boundedAnswer(QStringLiteral("SELECT coalesce(json_agg(_x), '[]')::text, count(*), "
                                     "  (SELECT count(*) FROM _w WHERE pgrst_inserted) "
                                     "FROM (SELECT %1 FROM _w _t) _x")
                          .arg(returning),
                      3, max);
    QByteArray answer;
    const Result res = runWrite(ctx, query, sql.params, 3, max, answer);
    const qint64 n = res.text(0, 1).toLongLong();
    const qint64 created = res.text(0, 2).toLongLong();
    int status = 201;
    // Only a merge that created nothing and touched at least one row answers 200; if a single row
    // is new, the status stays 201.
    if (upsert && pref.resolution == "merge-duplicates" && created == 0 && n > 0) status = 200;
    HttpResponse resp = writeAnswer(r, status, answer, n);
    // writeAnswer() turns a 200 without rows into 204, so the status of such a merge is set back
    // here.
    if (status == 200 && pref.ret != "representation") resp.status = 200;
    return resp;
}

// PATCH and DELETE over the rows the filters select; refused without filters.
HttpResponse change(const Context& ctx, const Table& t) {
    const HttpRequest& r = ctx.r;
    const QString target = QStringLiteral("public.") + q(t.name);
    const QString returning = selectList(t, r.queryValue("select"), "_t", true);
    Sql sql;
    // Filled in by where(). Parameters such as limit and order are not filters, so a request
    // carrying only those is refused as well.
    int filters = 0;
    QString query;
    if (r.method == "PATCH") {
        const auto body = parseJson(r.body);
        if (!body || !body->isObject())
            return RestService::error(400, QStringLiteral("PGRST102"),
                                      QStringLiteral("Empty or invalid json"));
        const QJsonObject values = body->toObject();
        for (const QString& c : values.keys())
            if (!t.has(c)) return unknownColumn(t, c);
        // The new values are bound before the filters, so they are $1 and the filter values follow
        // from $2.
        const QString src = sql.bind(QString::fromUtf8(toJson(values)));
        // The _t qualifier is needed because _s, the row of new values, has the same column names
        // and a bare name would be ambiguous.
        const QString filter = where(t, r, "_t", sql, &filters);
        if (filters == 0)
            return RestService::error(400, QStringLiteral("21000"),
                                      QStringLiteral("UPDATE requires a WHERE clause"));
        if (values.isEmpty())
            return RestService::error(400, QStringLiteral("PGRST102"),
                                      QStringLiteral("An update needs at least one column"));
        QStringList sets;
        // Only the keys that were sent are assigned. _s holds null for the other columns, but
        // nothing reads those, so they keep their stored values; a key sent as null does set null.
        for (const QString& c : values.keys())
            sets << q(c) + " = _s." + q(c);
        query =
            QStringLiteral("WITH _s AS (SELECT * FROM json_populate_record(NULL::%1, %2::json)), "
                           "_w AS (UPDATE %1 AS _t SET %3 FROM _s WHERE %4 RETURNING _t.*) ")
                .arg(target, src, sets.join(", "), filter);
    } else {
        const QString filter = where(t, r, "_t", sql, &filters);
        if (filters == 0)
            return RestService::error(400, QStringLiteral("21000"),
                                      QStringLiteral("DELETE requires a WHERE clause"));
        query = QStringLiteral("WITH _w AS (DELETE FROM %1 AS _t WHERE %2 RETURNING _t.*) ")
                    .arg(target, filter);
    }
    // The rows go back only when asked for.
    const qint64 max = prefer(r).ret == "representation" ? ctx.config.maxAnswer : -1;
    // Appended to the WITH text so that both methods share the ending: it reads the changed rows
    // from _w and counts them.
    query += boundedAnswer(QStringLiteral("SELECT coalesce(json_agg(_x), '[]')::text, count(*) "
                                          "FROM (SELECT %1 FROM _w _t) _x")
                               .arg(returning),
                           2, max);
    QByteArray answer;
    const Result res = runWrite(ctx, query, sql.params, 2, max, answer);
    // A matching filter and one that matches no row both come here; the count in Content-Range
    // tells them apart.
    return writeAnswer(r, 200, answer, res.text(0, 1).toLongLong());
}

} // namespace

HttpResponse RestService::handle(const HttpRequest& r, const QString& path, const Caller& caller) {
    // Pairs the request with db_, which runs the client's statements; table and function
    // descriptions are looked up through catalogue_.
    const Context ctx{r, caller, config_, db_};
    // Bodies are read as JSON only; without a Content-Type they are taken for JSON, as
    // PostgREST takes them.
    if (!r.body.isEmpty()) {
        // Only a type that is present and not JSON is refused, and a request without a body is not
        // checked at all.
        const QByteArray type = r.mediaType();
        if (!type.isEmpty() && type != "application/json")
            return error(415, QStringLiteral("PGRST107"),
                         QStringLiteral("Content-Type not acceptable: %1")
                             .arg(QString::fromUtf8(r.header("content-type"))));
    }
    // The single place where refusals become answers; the functions below it may throw while
    // building text or while running SQL.
    try {
        if (path.startsWith(QLatin1String("rpc/"))) return call(ctx, catalogue_, path.mid(4));
        // A table is named by one path segment, so an empty path or one with a further slash
        // cannot be a relation and is refused without a lookup.
        if (path.isEmpty() || path.contains(QLatin1Char('/')))
            return error(404, QStringLiteral("PGRST125"),
                         QStringLiteral("Invalid path specified in request URL"));
        const auto table = loadTable(catalogue_, path);
        if (!table)
            return error(404, QStringLiteral("42P01"),
                         QStringLiteral("relation \"public.%1\" does not exist").arg(path));
        if (r.method == "GET" || r.method == "HEAD") return read(ctx, *table);
        if (r.method == "POST") return insert(ctx, *table);
        if (r.method == "PATCH" || r.method == "DELETE") return change(ctx, *table);
        return unsupported(r);
    } catch (const QueryError& e) {
        return error(e.status, e.code, e.message, e.details);
    } catch (const DbError& e) {
        // Needs the caller because a missing permission is answered with 401 for the anon role,
        // which may still log in, and with 403 for the others.
        return dbError(e, caller);
    }
}

} // namespace backend
