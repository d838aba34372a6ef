/*
 * Feeds mail messages to MimeParser::extractVekAttachments and compares the file names and bytes
 * it returns with known answers. The small builders at the top put messages together line by line,
 * and parts made by them use the boundary "b". The table-driven tests share one row shape of
 * message, names and contents: a data slot fills the rows, the slot of the same name fetches one
 * row, and check() does the comparing. The tests after them build large or damaged input in code
 * to pin the nesting limit, the part limit, the handling of cut messages and the use from several
 * threads.
 */
#include "teststart.h"
#include "mimeparser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent>

namespace {

QString fixtureDir()
{
    // The macro has to expand to a string literal, because it is pasted to the path that follows
    // it at compile time.
    return QStringLiteral(MEROVAN_SOURCE_DIR "/tests/mail/mimefixtures");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file ends the whole run here, so a missing fixture cannot pass for an empty
    // message.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The line end goes between entries only. A list that ends in "" therefore yields a message that
// ends with a line end: {"--b--", ""} becomes "--b--" plus one line end.
QByteArray joined(const QByteArrayList &lines, const char *lineEnd)
{
    return lines.join(lineEnd);
}

// A message from its lines, CR LF after each but the last.
QByteArray crlf(const QByteArrayList &lines)
{
    return joined(lines, "\r\n");
}

QByteArray lf(const QByteArrayList &lines)
{
    return joined(lines, "\n");
}

// One attachment part of boundary "b": headers, blank line, body.
QByteArrayList vekPart(const QByteArray &disposition, const QByteArray &encoding, const QByteArray &body)
{
    // With an encoding given, the entries are 0 delimiter, 1 type, 2 encoding, 3 disposition, 4
    // blank line, 5 body. Some base64 rows cut the list by these positions, so a new header line
    // here would shift them.
    QByteArrayList lines{"--b", "Content-Type: application/octet-stream"};
    // An empty encoding leaves the header out altogether, which tests a part that states no
    // encoding.
    if (!encoding.isEmpty())
        lines << "Content-Transfer-Encoding: " + encoding;
    // The body is a single entry and may hold line breaks of its own. The line end that the join
    // puts after it belongs to the next delimiter, not to the content.
    lines << "Content-Disposition: " + disposition << "" << body;
    return lines;
}

// The last entry is empty so that a part appended to this list follows a blank line. Joined alone,
// the header ends in just one line end, and callers that go on with raw text must add the second.
QByteArrayList mixedHeader()
{
    return {"From: logger@example.net", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b\"", ""};
}

// A multipart message holding one 7bit part per disposition, each with body "x", closed properly.
QByteArray namedParts(const QByteArrayList &dispositions)
{
    QByteArrayList lines = mixedHeader();
    for (const QByteArray &d : dispositions)
        lines << vekPart(d, "7bit", "x");
    lines << "--b--" << "";
    return crlf(lines);
}

// The name is put between the quotes as it stands, so a quote or backslash in it would have to be
// escaped by the caller.
QByteArray attachment(const QByteArray &name)
{
    return "attachment; filename=\"" + name + "\"";
}

} // namespace

class TestMimeParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
    // table for the slot it is named after. The two names must stay in step.
    void fixtures_data();
    void fixtures();
    void edgeMessages_data();
    void edgeMessages();
    void base64Bodies_data();
    void base64Bodies();
    void deepNestingIsBounded();
    void partCountIsBounded();
    void truncatedMessagesNeverYieldShortFiles();
    void parallelCallsAgree();

private:
    static void addRow(const char *name, const QByteArray &message, const QStringList &names,
                       const QByteArrayList &contents);
    static void check(const QByteArray &message, const QStringList &names, const QByteArrayList &contents);
};

// The values are streamed in the order in which the data slots add their columns, and their types
// must be those of the columns. The typed parameters let the rows be written as plain brace lists.
void TestMimeParser::addRow(const char *name, const QByteArray &message, const QStringList &names,
                            const QByteArrayList &contents)
{
    QTest::newRow(name) << message << names << contents;
}

// Compares the names as a whole list first, which settles count and order before a content is
// looked up by index. A failing QCOMPARE returns from this function only, not from its caller, so
// callers make it their last statement.
void TestMimeParser::check(const QByteArray &message, const QStringList &names, const QByteArrayList &contents)
{
    const QList<VekAttachment> found = MimeParser::extractVekAttachments(message);
    QStringList foundNames;
    QByteArrayList foundContents;
    for (const VekAttachment &a : found) {
        foundNames << a.fileName;
        foundContents << a.content;
    }
    QCOMPARE(foundNames, names);
    // The loop follows the expected contents, so a row must give one content for each name.
    for (qsizetype i = 0; i < contents.size(); ++i)
        QCOMPARE(foundContents.at(i), contents.at(i));
}

void TestMimeParser::fixtures_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("contents");

    const QJsonObject expected =
        QJsonDocument::fromJson(readFile(fixtureDir() + QStringLiteral("/expected.json"))).object();
    // JSON that cannot be parsed gives an empty object, and this stops the slot instead of leaving
    // a table with no rows.
    QVERIFY(!expected.isEmpty());
    // Each key is the name of a message file in the fixture directory and also serves as the row
    // name. Its value is an array of objects with "fileName" and a base64 "content", in the order
    // the parser should return them.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QStringList names;
        QByteArrayList contents;
        for (const QJsonValue &a : it.value().toArray()) {
            names << a[QLatin1String("fileName")].toString();
            contents << QByteArray::fromBase64(a[QLatin1String("content")].toString().toLatin1());
        }
        QTest::newRow(qPrintable(it.key())) << readFile(fixtureDir() + QLatin1Char('/') + it.key()) << names
                                            << contents;
    }
}

// Messages written by Python's email package: every attachment comes back byte for byte.
void TestMimeParser::fixtures()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, contents);
    check(message, names, contents);
}

void TestMimeParser::edgeMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("contents");
    // The length is given because the third byte is zero: without it the constructor would stop
    // after two bytes. The mix of line ends shows whether a decoder alters them.
    const QByteArray vekBytes("\xff\x02\x00\x01\r\n\n\rend", 11);
    const QByteArray vekBase64 = vekBytes.toBase64();

    addRow("empty message", QByteArray(), {}, {});
    // With no blank line the body is empty, yet the attachment is still reported.
    addRow("headers only", "Content-Disposition: attachment; filename=\"a.vek\"", {"a.vek"}, {QByteArray()});
    // The file name sits on a folded header line, and the base64 text is split after 8 characters.
    // A message that is not multipart counts as a single part.
    addRow("single part base64",
           crlf({"Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64",
                 "Content-Disposition: attachment;", "\tfilename=\"Data - 01.vek\"", "", vekBase64.left(8),
                 vekBase64.mid(8), ""}),
           {"Data - 01.vek"}, {vekBytes});
    addRow("line feeds only keep their bytes",
           lf({"Content-Type: multipart/mixed; boundary=b", "", "--b", "Content-Disposition: attachment; filename=a.vek",
               "", "one\ntwo", "--b", "Content-Transfer-Encoding: base64",
               "Content-Disposition: attachment; filename=b.vek", "", vekBase64, "--b--", ""}),
           {"a.vek", "b.vek"}, {"one\ntwo", vekBytes});
    // Only the one line end directly before a delimiter is taken away. The body of b.vek ends in
    // its own CR LF, so two pairs stand before the next "--b" and one stays in the content.
    addRow("bytes of a part are not rewritten",
           crlf(mixedHeader() + vekPart(attachment("a.vek"), "8bit", "bare\nfeed\rcr") +
                vekPart(attachment("b.vek"), "binary", "ends with a line break\r\n") +
                vekPart(attachment("c.vek"), "", "") + vekPart(attachment("d.vek"), "7bit", "\r\n") +
                QByteArrayList{"--b--"}),
           {"a.vek", "b.vek", "c.vek", "d.vek"},
           {"bare\nfeed\rcr", "ends with a line break\r\n", "", "\r\n"});
    addRow("preamble and epilogue ignored",
           crlf(mixedHeader() + QByteArrayList{"Content-Disposition: attachment; filename=early.vek", "", "pre"} +
                vekPart(attachment("a.vek"), "7bit", "x") +
                QByteArrayList{"--b--", "--b", "Content-Disposition: attachment; filename=late.vek", "", "y", "--b--"}),
           {"a.vek"}, {"x"});
    // The end of b.vek is not marked by a delimiter, so it is dropped rather than returned as "cut
    // sho".
    addRow("missing closing delimiter loses the last part",
           crlf(mixedHeader() + vekPart(attachment("a.vek"), "7bit", "x") +
                vekPart(attachment("b.vek"), "7bit", "cut sho")),
           {"a.vek"}, {"x"});
    // A delimiter line must match exactly. "--b  " before the first real delimiter leaves pre.vek
    // in the preamble, and "--b-- " inside a.vek stays part of its content.
    addRow("delimiter followed by spaces is content",
           crlf(mixedHeader() + QByteArrayList{"--b  ", "Content-Disposition: attachment; filename=pre.vek", ""} +
                vekPart(attachment("a.vek"), "7bit", "x\r\n--b \r\n--bb\r\n-- b\r\ny") + QByteArrayList{"--b-- "} +
                vekPart(attachment("b.vek"), "7bit", "z") + QByteArrayList{"--b--"}),
           {"a.vek", "b.vek"}, {"x\r\n--b \r\n--bb\r\n-- b\r\ny\r\n--b-- ", "z"});
    addRow("no delimiter at all", crlf(mixedHeader() + QByteArrayList{"Content-Disposition: attachment; filename=a.vek",
                                                                      "", "x", "-b", "b--"}),
           {}, {});
    // The "--" line is what a delimiter with an empty boundary would look like. It must remain
    // content.
    addRow("multipart without boundary is one leaf",
           crlf({"Content-Type: multipart/mixed", "Content-Disposition: attachment; filename=a.vek", "", "--", "x"}),
           {"a.vek"}, {"--\r\nx"});
    addRow("suffix only at the end counts",
           namedParts({attachment("a.vek.txt"), attachment("b.vekx"), attachment("vek"), attachment("c.VEK"),
                       attachment("d.Vek"), attachment(".vek")}),
           {"c.VEK", "d.Vek", ".vek"}, {"x", "x", "x"});
    addRow("no file name",
           namedParts({"inline; name=\"ignored.txt\"", "attachment; filename=\"\""}), {}, {});
    // The first part repeats its disposition header in another letter case and the later one is
    // used. The second part has no disposition, so the name comes from its content type.
    addRow("disposition name wins, last header wins",
           crlf(mixedHeader() + QByteArrayList{"--b", "Content-Type: application/octet-stream; name=\"type.vek\"",
                                               "Content-Disposition: attachment; filename=\"first.vek\"",
                                               "content-disposition: attachment; filename=\"second.vek\"", "", "x",
                                               "--b", "Content-Type: application/octet-stream; name=\"type.vek\"",
                                               "", "y", "--b--"}),
           {"second.vek", "type.vek"}, {"x", "y"});
    // The last part is named "x;y", which lacks the suffix, so four parts give three results. The
    // "1;2.vek" belongs to another parameter and must not be taken for the name.
    addRow("quoted semicolons and escapes stay in the name",
           namedParts({"attachment; filename=\"a;b.vek\"; size=3", "attachment; filename=\"q\\\"uote\\\\d.vek\"",
                       "attachment;filename=plain.vek;", "attachment; filename=\"x;y\"; x=\"1;2.vek\""}),
           {"a;b.vek", "q\"uote\\d.vek", "plain.vek"}, {"x", "x", "x"});
    addRow("B-encoded utf-8 name",
           namedParts({attachment("=?utf-8?B?TWVzc3VuZ1/DpC52ZWs=?="), attachment("=?UTF-8?b?w6TDtsO8LnZlaw==?=")}),
           {QString::fromUtf8("Messung_\xc3\xa4.vek"), QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc.vek")},
           {"x", "x"});
    // In a Q word "_" stands for a space and "=E4" for one byte in the stated charset. "=Z1" and
    // "=4." are not two hex digits after "=", so they stay as text.
    addRow("Q-encoded and latin-1 names",
           namedParts({attachment("=?iso-8859-1?Q?M=E4_rz.vek?="), attachment("=?utf-8?q?a=C3=A4=Z1=4.vek?=")}),
           {QString::fromUtf8("M\xc3\xa4 rz.vek"), QString::fromUtf8("a\xc3\xa4=Z1=4.vek")}, {"x", "x"});
    // White space is dropped only between two encoded words. In the second name " and " is plain
    // text and keeps its spaces, and the "_" adds one more, hence the two spaces before "b.vek".
    addRow("white space between encoded words goes",
           crlf(mixedHeader() +
                QByteArrayList{"--b", "Content-Disposition: attachment;",
                               " filename=\"=?utf-8?Q?Data_-_01?= =?utf-8?Q?-02-2024?=", " \t=?utf-8?B?LnZlaw==?=\"",
                               "", "x"} +
                vekPart(attachment("=?utf-8?Q?a?= and =?utf-8?Q?_b.vek?="), "7bit", "y") + QByteArrayList{"--b--"}),
           {"Data - 01-02-2024.vek", "a and  b.vek"}, {"x", "y"});
    // Six parts give five names. In the fifth, counting the segment with the huge number would
    // make "a.vekx", which lacks the suffix. In the sixth, "*x" is no segment number, so the name
    // stays empty and the part is left out.
    addRow("extended and continued names",
           namedParts({"attachment; filename*=UTF-8''Messung_%C3%A4.vek",
                       "attachment; filename*=iso-8859-1'de'M%E4rz.vek",
                       "attachment; filename*=''%41%zz%4.vek",
                       "attachment; filename*1=\"ssung.vek\"; filename*0*=utf-8''M%C3%A4",
                       "attachment; filename*0=\"a.vek\"; filename*99999999999=\"x\"",
                       "attachment; filename*0=\"\"; filename*x=\"y.vek\""}),
           {QString::fromUtf8("Messung_\xc3\xa4.vek"), QString::fromUtf8("M\xc3\xa4rz.vek"), "A%zz%4.vek",
            QString::fromUtf8("M\xc3\xa4ssung.vek"), "a.vek"},
           {"x", "x", "x", "x", "x"});
    // Segments are ordered by number, not as text, and gaps are allowed. Text order would put 10
    // before 2 and give "ab.vekc".
    addRow("ordered continuations",
           namedParts({"attachment; filename*10=\".vek\"; filename*2=c; filename*0=\"a\"; filename*1=b"}),
           {"abc.vek"}, {"x"});
    // The third body shows that soft line breaks go before escapes are decoded: "==" CR LF "41"
    // becomes "=41", which is "A". Incomplete escapes such as "=ZZ" and a final "=" are kept as
    // they are.
    addRow("quoted-printable",
           crlf(mixedHeader() + vekPart(attachment("a.vek"), "quoted-printable", "ab=\r\ncd=\nef=3D=ff=0D=0A=ZZ=4") +
                vekPart(attachment("b.vek"), "Quoted-Printable", "under_score=") +
                vekPart(attachment("c.vek"), "quoted-printable", "==\r\n41") + QByteArrayList{"--b--"}),
           {"a.vek", "b.vek", "c.vek"}, {"abcdef=\xff\r\n=ZZ=4", "under_score=", "A"});
    addRow("base64 in any case, stray bytes skipped",
           crlf(mixedHeader() + vekPart(attachment("a.vek"), "BASE64", " " + vekBase64.left(4) + "\t*!" + vekBase64.mid(4)) +
                vekPart(attachment("b.vek"), " Base64 ", vekBase64) + QByteArrayList{"--b--"}),
           {"a.vek", "b.vek"}, {vekBytes, vekBytes});
    addRow("nested in message order",
           crlf(mixedHeader() + QByteArrayList{"--b", "Content-Type: multipart/related; boundary=\"in\"", "",
                                               "--in", "Content-Disposition: attachment; filename=first.vek", "",
                                               "1", "--in", "Content-Type: text/plain", "", "text", "--in--",
                                               "--b", "Content-Disposition: attachment; filename=second.vek", "",
                                               "2", "--b--"}),
           {"first.vek", "second.vek"}, {"1", "2"});
    // The outer "--b" arrives before the inner multipart is closed. first.vek was ended by the
    // second "--in" and is kept, cut.vek has no end of its own and is lost, and parsing goes on
    // with the outer parts.
    addRow("inner part cut short",
           crlf(mixedHeader() + QByteArrayList{"--b", "Content-Type: multipart/related; boundary=in", "", "--in",
                                               "Content-Disposition: attachment; filename=first.vek", "", "1",
                                               "--in", "Content-Disposition: attachment; filename=cut.vek", "",
                                               "2", "--b", "Content-Disposition: attachment; filename=third.vek",
                                               "", "3", "--b--"}),
           {"first.vek", "third.vek"}, {"1", "3"});
}

// Hand-written messages that reach the corners of the format.
void TestMimeParser::edgeMessages()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, contents);
    check(message, names, contents);
}

void TestMimeParser::base64Bodies_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("contents");
    const auto base64Part = [](const QByteArray &name, const QByteArray &body) {
        return vekPart(attachment(name), "base64", body);
    };
    const auto closed = [](const QByteArrayList &parts) { return crlf(mixedHeader() + parts + QByteArrayList{"--b--", ""}); };

    // A group of four characters may run over line ends: the three lines together read QUJDREVG,
    // which decodes to "ABCDEF".
    addRow("group split across lines", closed(base64Part("a.vek", "QU\r\nJDR\r\nEVG")), {"a.vek"}, {"ABCDEF"});
    addRow("white space, stray bytes and padding inside",
           closed(base64Part("a.vek", " QUJD\t*!\r\n\r\n  \r\nR\xc3\xa4\rE==VG")), {"a.vek"}, {"ABCDEF"});
    // Padding is skipped and does not end the data. After QUJD the characters go on as RAga,
    // giving 44 08 1a, then rbag, giving ad b6 a0. The last "e" holds only 6 bits and is dropped.
    addRow("bytes after the padding are decoded on",
           closed(base64Part("a.vek", "QUJDRA==\r\ngarbage")), {"a.vek"}, {QByteArray::fromHex("41424344081aadb6a0")});
    // A dash is not in the base64 alphabet, so only the letters of these lines count: bbbb gives
    // 6d b6 db and xbbx gives c5 b6 f1.
    addRow("delimiter look-alikes are body",
           closed(base64Part("a.vek", "QUJD\r\n--b \r\n-- b\r\n--bb\r\nx--b\r\n--b--x")), {"a.vek"},
           {QByteArray::fromHex("4142436db6dbc5b6f1")});
    addRow("blank lines before the delimiter", closed(base64Part("a.vek", "QUJD\r\n\r\n")), {"a.vek"}, {"ABC"});
    // Five entries keep the blank line but no body. The line end of the blank line then also
    // serves as the one before the delimiter, and the result is an empty file, not a missing one.
    addRow("delimiter right after the blank line",
           crlf(mixedHeader() + base64Part("a.vek", "").mid(0, 5) + QByteArrayList{"--b--"}), {"a.vek"},
           {QByteArray()});
    // Four entries drop the blank line too, so the delimiter itself ends the headers.
    addRow("no blank line before the delimiter",
           crlf(mixedHeader() + base64Part("a.vek", "").mid(0, 4) + QByteArrayList{"--b--"}), {"a.vek"},
           {QByteArray()});
    // The lone "R" at the end of the first body is 6 spare bits. If they were carried into the
    // next part, "REVG" would no longer decode to "DEF".
    addRow("several parts, each decoded alone",
           closed(base64Part("a.vek", "QUJDR") + base64Part("b.vek", "REVG") + vekPart(attachment("c.vek"), "7bit", "QUJD")),
           {"a.vek", "b.vek", "c.vek"}, {"ABC", "DEF", "QUJD"});
    addRow("missing closing delimiter drops the decoded part",
           crlf(mixedHeader() + base64Part("a.vek", "QUJD") + base64Part("b.vek", "REVG")), {"a.vek"}, {"ABC"});
    addRow("line feeds only",
           lf(mixedHeader() + base64Part("a.vek", "QUJD\nREVG") + QByteArrayList{"--b--", ""}), {"a.vek"}, {"ABCDEF"});
    // A blank line in CR LF is preferred to an earlier one in line feeds. QUJD thus falls on the
    // header side, and only REVG is decoded.
    addRow("header ends in line feeds, the body splits at a later CR LF blank line",
           crlf(mixedHeader()) + "\r\n--b\r\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; "
                                 "filename=a.vek\n\nQUJD\r\n\r\nREVG\r\n--b--\r\n",
           {"a.vek"}, {"DEF"});
    addRow("nested part",
           closed({"--b", "Content-Type: multipart/related; boundary=in", "", "--in",
                   "Content-Transfer-Encoding: base64", "Content-Disposition: attachment; filename=a.vek", "",
                   "QUJD", "REVG", "--in--"}),
           {"a.vek"}, {"ABCDEF"});
    // The name and encoding of a multipart are not applied to anything: outer.vek is not reported,
    // and the inner "x" comes back undecoded.
    addRow("multipart with a .vek name is no leaf",
           closed({"--b", "Content-Type: multipart/related; boundary=in", "Content-Transfer-Encoding: base64",
                   "Content-Disposition: attachment; filename=outer.vek", "", "--in",
                   "Content-Disposition: attachment; filename=a.vek", "", "x", "--in--"}),
           {"a.vek"}, {"x"});
}

// Base64 bodies of every shape decode as QByteArray::fromBase64 decodes them.
void TestMimeParser::base64Bodies()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, contents);
    check(message, names, contents);
}

// Each level holds one attachment and the next level; only the first 32 levels are parsed.
void TestMimeParser::deepNestingIsBounded()
{
    // Deep enough that a parser making one nested call per level without a limit would need 100000
    // of them.
    const int levels = 100000;
    QByteArray message;
    for (int level = 1; level <= levels; ++level) {
        const QByteArray n = QByteArray::number(level);
        // Each round ends with an open delimiter, so the headers of the next level become those of
        // the second part. "--L1" is also the start of "--L10", so matching by prefix alone would
        // mix up the levels.
        message += "Content-Type: multipart/mixed; boundary=L" + n + "\r\n\r\n--L" + n +
                   "\r\nContent-Disposition: attachment; filename=level" + n + ".vek\r\n\r\nv" + n + "\r\n--L" + n +
                   "\r\n";
    }
    message += "Content-Disposition: attachment; filename=bottom.vek\r\n\r\nbottom";
    // The levels are closed from the inside out, so the message is well formed and only the depth
    // limit can hold back attachments.
    for (int level = levels; level >= 1; --level)
        message += "\r\n--L" + QByteArray::number(level) + "--\r\n";

    QStringList names;
    QByteArrayList contents;
    // The message is level 1; the leaf of level 31 lies at level 32.
    for (int level = 1; level < 32; ++level) {
        names << QStringLiteral("level%1.vek").arg(level);
        contents << "v" + QByteArray::number(level);
    }
    check(message, names, contents);
}

// Pins the limit at 10000 parts: index 9999 is the last one reported, while 10000 and the final
// part are not. The parts between have neither headers nor name, which shows that unnamed parts
// use up the limit too.
void TestMimeParser::partCountIsBounded()
{
    const int parts = 200000;
    QByteArray message = crlf(mixedHeader()) + "\r\n";
    for (int i = 0; i < parts; ++i) {
        if (i == 0 || i == 9999 || i == 10000 || i == parts - 1)
            message += "--b\r\nContent-Disposition: attachment; filename=part" + QByteArray::number(i) + ".vek\r\n\r\nx\r\n";
        else
            message += "--b\r\n\r\n";
    }
    message += "--b--\r\n";
    check(message, {"part0.vek", "part9999.vek"}, {"x", "x"});
}

// Cutting a message anywhere gives whole attachments or none: never a shortened one.
void TestMimeParser::truncatedMessagesNeverYieldShortFiles()
{
    // Attachments in these fixtures have to sit inside a multipart. A message that is itself the
    // attachment has no closing delimiter, so a cut would shorten its content and fail the test.
    for (const QString &name : QDir(fixtureDir()).entryList({QStringLiteral("*.eml")})) {
        const QByteArray message = readFile(fixtureDir() + QLatin1Char('/') + name);
        const QList<VekAttachment> whole = MimeParser::extractVekAttachments(message);
        // Without an attachment in the whole message the comparisons below would prove nothing.
        QVERIFY(!whole.isEmpty());
        // Tries every third length, starting with the empty message, because each step parses the
        // message anew.
        for (qsizetype cut = 0; cut < message.size(); cut += 3) {
            const QList<VekAttachment> found = MimeParser::extractVekAttachments(message.left(cut));
            const QString where = QStringLiteral("%1 cut at %2").arg(name).arg(cut);
            QVERIFY2(found.size() <= whole.size(), qPrintable(where));
            // What is found must be a leading run of the full result, so entries are compared at
            // the same index.
            for (qsizetype i = 0; i < found.size(); ++i) {
                QVERIFY2(found.at(i).fileName == whole.at(i).fileName, qPrintable(where));
                QVERIFY2(found.at(i).content == whole.at(i).content, qPrintable(where));
            }
        }
    }
}

// Encoded words on many threads at once decode the same as on one.
void TestMimeParser::parallelCallsAgree()
{
    // One name goes through an encoded word and the other through a percent-encoded segment, so
    // both ways of decoding a charset run at once.
    const QByteArray message = namedParts({attachment("=?utf-8?B?TWVzc3VuZ1/DpC52ZWs=?="),
                                           "attachment; filename*0*=utf-8''M%C3%A4; filename*1=\".vek\""});
    const QList<QByteArray> inputs(64, message);
    // The call returns when all 64 inputs are done and keeps their order. The worker function only
    // collects names, and the comparing is left to the test's own thread.
    const QList<QStringList> results = QtConcurrent::blockingMapped<QList<QStringList>>(inputs, [](const QByteArray &m) {
        QStringList names;
        for (const VekAttachment &a : MimeParser::extractVekAttachments(m))
            names << a.fileName;
        return names;
    });
    const QStringList expected{QString::fromUtf8("Messung_\xc3\xa4.vek"), QString::fromUtf8("M\xc3\xa4.vek")};
    for (const QStringList &names : results)
        QCOMPARE(names, expected);
}

MEROVAN_TEST_GUILESS_MAIN(TestMimeParser)
#include "tst_mimeparser.moc"
