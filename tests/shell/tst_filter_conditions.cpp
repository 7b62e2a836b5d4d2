/*
 * Checks TFilterConditions without a database: the operators, default operator and value editor
 * each column type gets, how added conditions become SQL WHERE text, list captions and stored
 * text, and which values add refuses with a message or an AppError. Every test starts from the
 * field list that init sets with the SQLite dialect. Setting fields empties the list, so no test
 * begins with conditions left by another. The add helper compares add's result with an empty
 * message, so a refused value fails the test.
 */
#include "foundation/Dialect.h"
#include "foundation/Errors.h"
#include "shell/FilterConditions.h"

#include <QtTest>

namespace {

// Only name, label, type and visibility are set; every other member of the definition keeps
// DataFieldDef's defaults.
DataFieldDef field(const char* name, const char* label, ColumnType type, bool visible = true)
{
    DataFieldDef def;
    def.name = QString::fromUtf8(name);
    def.label = QString::fromUtf8(label);
    def.type = type;
    def.visible = visible;
    return def;
}

// A few fields of the book list, one of each kind the dialog treats differently.
QList<DataFieldDef> bookFields()
{
    // Ten fields, of which BookInputCode is hidden, so setFields keeps nine and ContentIntro stays
    // the last one kept.
    return {field("BookID", "书刊序号", ColumnType::Identity),
            field("BookName", "书刊名称", ColumnType::Text),
            field("Author", "著者", ColumnType::Text),
            field("BookPrice", "书刊定价", ColumnType::Money),
            field("TotalCount", "总册数", ColumnType::Int),
            field("RegDate", "登记日期", ColumnType::DateTime),
            field("Sex", "性别", ColumnType::Bool),
            field("Cover", "封面", ColumnType::Blob),
            field("BookInputCode", "输入码", ColumnType::Text, false),
            field("ContentIntro", "内容简介", ColumnType::Memo)};
}

} // namespace

class FilterConditionsTest : public QObject
{
    Q_OBJECT

private:
    SqliteDialect m_dialect;
    TFilterConditions m_filter;

    // Looks the name up among the fields the filter kept, so a hidden name gives -1, as
    // invisibleFieldsAreLeftOut checks.
    int at(const char* name) { return m_filter.fieldIndex(QString::fromUtf8(name)); }
    void add(TFilterConditions::Connector connector, const char* name, int op, const QString& value,
             const QDate& date = {})
    {
        // QCOMPARE only returns from this helper, so the calling test goes on after a failure, but
        // the failure is still recorded.
        QCOMPARE(m_filter.add(connector, at(name), op, value, date), QString());
    }

private slots:
    // init runs before each test function and each data row, so every test sees nine fields and an
    // empty list.
    void init() { m_filter.setFields(bookFields(), m_dialect); }

    void invisibleFieldsAreLeftOut()
    {
        QCOMPARE(m_filter.fields().size(), 9);
        QCOMPARE(at("BookInputCode"), -1);
        QCOMPARE(m_filter.fields().last().name, QString("ContentIntro"));
    }

    void operatorsFollowTheFieldType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("operators");
        QTest::addColumn<int>("preselected");
        QTest::addColumn<int>("editor");
        // Numbers 0 to 5 are =, <>, >, >=, < and <=, and 6 to 11 are starts, not starts, ends, not
        // ends, contains and not contains, as the SQL expected in valueWriting shows.
        const QList<int> comparisons = {0, 1, 2, 3, 4, 5};
        const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        const int text = int(FilterValueEditor::Text);
        QTest::newRow("identity") << int(ColumnType::Identity) << comparisons << 0 << text;
        QTest::newRow("integer") << int(ColumnType::Int) << comparisons << 0 << text;
        QTest::newRow("small") << int(ColumnType::SmallInt) << comparisons << 0 << text;
        QTest::newRow("money") << int(ColumnType::Money) << comparisons << 0 << text;
        QTest::newRow("date") << int(ColumnType::DateTime) << comparisons << 0 << int(FilterValueEditor::Date);
        QTest::newRow("boolean") << int(ColumnType::Bool) << QList<int> {0, 1} << 0 << int(FilterValueEditor::Boolean);
        // Blob fields offer no operator, so nothing is preselected (-1); text and memo preselect
        // 10, contains.
        QTest::newRow("blob") << int(ColumnType::Blob) << QList<int> {} << -1 << text;
        QTest::newRow("text") << int(ColumnType::Text) << all << 10 << text;
        QTest::newRow("memo") << int(ColumnType::Memo) << all << 10 << text;
    }
    void operatorsFollowTheFieldType()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, operators);
        QFETCH(int, preselected);
        QFETCH(int, editor);
        QCOMPARE(TFilterConditions::OperatorsFor(ColumnType(type)), operators);
        QCOMPARE(TFilterConditions::DefaultOperator(ColumnType(type)), preselected);
        QCOMPARE(int(TFilterConditions::EditorFor(ColumnType(type))), editor);
    }

    void emptyListGivesOneEqualsOne()
    {
        // With no conditions, GetFilter gives an always-true text with its spaces, so it can
        // follow WHERE unchanged.
        QCOMPARE(m_filter.GetFilter(), QString(" 1=1 "));
        add(TFilterConditions::And, "BookName", TFilterConditions::Contains, "abc");
        m_filter.clear();
        QCOMPARE(m_filter.GetFilter(), QString(" 1=1 "));
    }

    // The book list example: 书刊名称 包含 abc, then 或者 著者 等于 X.
    void containsOrEquals()
    {
        add(TFilterConditions::And, "BookName", TFilterConditions::Contains, "abc");
        add(TFilterConditions::Or, "Author", TFilterConditions::Equal, "X");
        QCOMPARE(m_filter.GetFilter(), QString("BookName LIKE '%abc%' OR Author = 'X'"));
        QCOMPARE(m_filter.displayTexts(), QStringList({"书刊名称 包含 abc 。", "或者 著者 等于 X 。"}));
        // Stored text is connector;operator;value with 0 for And and 1 for Or; the first condition
        // keeps its And even though its caption drops the connector word.
        QCOMPARE(m_filter.condition(0).text(), QString("0;10;abc"));
        QCOMPARE(m_filter.condition(1).text(), QString("1;0;X"));
    }

    void valueWriting_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sql");
        // A single quote in the value is doubled inside the quoted literal.
        QTest::newRow("quote in equals") << "Author" << 0 << "O'Brien" << "Author = 'O''Brien'";
        QTest::newRow("quote in contains") << "BookName" << 10 << "it's" << "BookName LIKE '%it''s%'";
        // A literal % or _ is preceded by ! and the pattern gains ESCAPE '!'; patterns without
        // such characters get no ESCAPE clause, as the starts row shows.
        QTest::newRow("percent literal") << "BookName" << 10 << "100%" << "BookName LIKE '%100!%%' ESCAPE '!'";
        QTest::newRow("underscore literal") << "BookName" << 6 << "a_b" << "BookName LIKE 'a!_b%' ESCAPE '!'";
        // The escape character itself is doubled as well, so hi! becomes hi!!.
        QTest::newRow("escape character") << "BookName" << 8 << "hi!" << "BookName LIKE '%hi!!' ESCAPE '!'";
        // The server engine reads a backslash as an escape unless another one is named.
        QTest::newRow("backslash") << "BookName" << 11 << "a\\b" << "BookName NOT LIKE '%a\\b%' ESCAPE '!'";
        QTest::newRow("starts") << "BookName" << 6 << "ab" << "BookName LIKE 'ab%'";
        QTest::newRow("not starts") << "BookName" << 7 << "ab" << "BookName NOT LIKE 'ab%'";
        QTest::newRow("ends") << "BookName" << 8 << "ab" << "BookName LIKE '%ab'";
        QTest::newRow("not ends") << "BookName" << 9 << "ab" << "BookName NOT LIKE '%ab'";
        QTest::newRow("not contains") << "ContentIntro" << 11 << "ab" << "ContentIntro NOT LIKE '%ab%'";
        QTest::newRow("text compared") << "Author" << 3 << "M" << "Author >= 'M'";
        QTest::newRow("number unchanged") << "BookPrice" << 2 << "12.50" << "BookPrice >12.50";
        // Numeric values are written unquoted, with the spaces around them removed.
        QTest::newRow("number trimmed") << "TotalCount" << 5 << " 3 " << "TotalCount <= 3";
        QTest::newRow("zero") << "TotalCount" << 1 << "0" << "TotalCount <> 0";
        QTest::newRow("negative") << "BookPrice" << 4 << "-1.5" << "BookPrice < -1.5";
        // Boolean values arrive as the yes and no captions and are written as 1 and 0.
        QTest::newRow("boolean yes") << "Sex" << 0 << "是" << "Sex = 1";
        QTest::newRow("boolean no") << "Sex" << 1 << "否" << "Sex <> 0";
        // clang-format on
    }
    void valueWriting()
    {
        QFETCH(QString, name);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QString, sql);
        QCOMPARE(m_filter.add(TFilterConditions::And, m_filter.fieldIndex(name), op, value), QString());
        QCOMPARE(m_filter.GetFilter(), sql);
    }

    // Dates reach the SQL as ISO date text whatever the workstation's short format shows.
    void datesAreIsoText()
    {
        // The typed text follows the locale, so the first condition passes the QDate alongside it;
        // the second has no QDate, and its value is already ISO text.
        const QDate date(2026, 3, 7);
        const QString shown = QLocale().toString(date, QLocale::ShortFormat);
        add(TFilterConditions::And, "RegDate", TFilterConditions::GreaterOrEqual, shown, date);
        add(TFilterConditions::And, "RegDate", TFilterConditions::Less, "2026-04-01");
        QCOMPARE(m_filter.GetFilter(), QString("RegDate >= '2026-03-07' AND RegDate < '2026-04-01'"));
        // The caption keeps the value as the user saw it, not its ISO form.
        QCOMPARE(m_filter.displayText(0), "登记日期 大于或等于 " + shown + " 。");
        QCOMPARE(m_filter.displayText(1), QString("并且 登记日期 小于 2026-04-01 。"));
    }

    void numberCheck_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString price = "请输入正确的书刊定价。";
        QTest::newRow("letters") << "BookPrice" << "abc" << price;
        QTest::newRow("empty") << "BookPrice" << "" << price;
        // 0.0 is refused while " 0 " and 3.5 pass; each message names the field's label.
        QTest::newRow("zero in another form") << "BookPrice" << "0.0" << price;
        QTest::newRow("injection") << "TotalCount" << "1 OR 1=1" << "请输入正确的总册数。";
        QTest::newRow("infinity") << "TotalCount" << "inf" << "请输入正确的总册数。";
        QTest::newRow("key") << "BookID" << "7x" << "请输入正确的书刊序号。";
        QTest::newRow("zero") << "BookPrice" << " 0 " << "";
        QTest::newRow("decimal") << "BookPrice" << "3.5" << "";
        QTest::newRow("text field takes anything") << "BookName" << "abc" << "";
        // clang-format on
    }
    void numberCheck()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QCOMPARE(m_filter.add(TFilterConditions::Or, m_filter.fieldIndex(name), TFilterConditions::Equal, value),
                 message);
        // A refused value leaves the list unchanged, so the count is 0 after a message and 1 after
        // success.
        QCOMPARE(m_filter.count(), message.isEmpty() ? 1 : 0);
    }

    // The list shows the caption of the operator's number, never of its place among the
    // operators the current field type offers.
    void captionsComeFromTheFullList()
    {
        add(TFilterConditions::And, "BookName", TFilterConditions::NotContains, "x");
        add(TFilterConditions::And, "Sex", TFilterConditions::NotEqual, "否");
        add(TFilterConditions::Or, "TotalCount", TFilterConditions::Greater, "2");
        QCOMPARE(m_filter.displayTexts(),
                 QStringList({"书刊名称 不包含 x 。", "并且 性别 不等于 否 。", "或者 总册数 大于 2 。"}));
        // The first condition has no connector word, also after the one before it was removed.
        m_filter.remove(0);
        QCOMPARE(m_filter.displayText(0), QString("性别 不等于 否 。"));
        // After the removal, the leading condition's And is left out of the SQL as well.
        QCOMPARE(m_filter.GetFilter(), QString("Sex <> 0 OR TotalCount >2"));
    }

    void refusedCombinations()
    {
        // add throws rather than returning a message for an operator the field type does not offer
        // (a blob has none, an integer has no contains) and for a value containing a NUL
        // character; none of these calls adds a condition.
        QVERIFY_THROWS_EXCEPTION(AppError, m_filter.add(TFilterConditions::And, at("Cover"), 0, "x"));
        QVERIFY_THROWS_EXCEPTION(AppError, m_filter.add(TFilterConditions::And, at("TotalCount"), 10, "1"));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 m_filter.add(TFilterConditions::And, at("BookName"), 0, QString("a") + QChar(u'\0')));
        QVERIFY(m_filter.isEmpty());
    }

    void newFieldsEmptyTheList()
    {
        add(TFilterConditions::And, "BookName", TFilterConditions::Contains, "abc");
        // Setting the same fields again still empties the list.
        m_filter.setFields(bookFields(), m_dialect);
        QVERIFY(m_filter.isEmpty());
    }
};

// Creates only a core application, which is enough for these QLocale and QDate calls.
QTEST_GUILESS_MAIN(FilterConditionsTest)
#include "tst_filter_conditions.moc"
