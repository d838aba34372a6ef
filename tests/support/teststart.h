#pragma once

// Strict start-up of every test executable: a warning that a test does not declare with
// QTest::ignoreMessage fails the test function that was running.
//
//   MEROVAN_TEST_MAIN(TestClass)          // QApplication (widgets) or QGuiApplication
//   MEROVAN_TEST_GUILESS_MAIN(TestClass)  // QCoreApplication
//   MEROVAN_TEST_APPLESS_MAIN(TestClass)  // no application object
//
// Qt Test forgets failOnWarning() patterns after every test function (and every data row), so
// a pattern set once in initTestCase() would cover initTestCase() alone. Instead a message
// handler is put in front of Qt Test's own; when a warning arrives during a test function it
// arms failOnWarning() for that message, then hands the message on, so QTest::ignoreMessage()
// still takes precedence. The handler can only be put in place once Qt Test has installed its
// own, which happens inside qExec() before the first test function; qExec() asks the test
// object for its meta-object at that point, and the wrapper below hooks that call.

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <mutex>
#include <vector>

namespace MerovanTest {

struct StrictState {
    std::recursive_mutex mutex;
    QtMessageHandler outer = nullptr;  // the handler in place before qExec()
    QtMessageHandler qtest = nullptr;  // Qt Test's handler, which ours forwards to
    bool running = false;
    bool armed = false;
    std::vector<const QRegularExpression *> allowed;
};

inline StrictState &strictState()
{
    static StrictState state;
    return state;
}

// The offscreen platform's notes that it lacks a window-system feature ("This plugin does not
// support raise()", ... grabbing the keyboard, propagateSizeHints()): Qt prints them for
// ordinary widget calls, whatever the code under test does.
inline bool isPlatformNote(const QString &message)
{
    return message.startsWith(QLatin1String("This plugin does not support "));
}

inline bool isAllowed(const StrictState &s, const QString &message)
{
    for (const QRegularExpression *pattern : s.allowed) {
        if (pattern->match(message).hasMatch())
            return true;
    }
    return false;
}

inline void strictHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    StrictState &s = strictState();
    std::lock_guard lock(s.mutex);
    // Armed for exactly this message: a QTest::ignoreMessage() for it still wins.
    if (type == QtWarningMsg && QTest::currentTestFunction() && !isPlatformNote(message) && !isAllowed(s, message))
        QTest::failOnWarning(message.toUtf8().constData());
    if (s.qtest)
        s.qtest(type, context, message);
}

// While it lives, warnings matching pattern are expected, however many arrive (none included):
// for the error paths of retry loops, whose number of complaints depends on timing. Where the
// count is fixed, QTest::ignoreMessage() says more.
class AllowWarnings
{
public:
    explicit AllowWarnings(const QRegularExpression &pattern)
        : m_pattern(pattern)
    {
        StrictState &s = strictState();
        std::lock_guard lock(s.mutex);
        s.allowed.push_back(&m_pattern);
    }
    ~AllowWarnings()
    {
        StrictState &s = strictState();
        std::lock_guard lock(s.mutex);
        std::erase(s.allowed, &m_pattern);
    }
    AllowWarnings(const AllowWarnings &) = delete;
    AllowWarnings &operator=(const AllowWarnings &) = delete;

private:
    QRegularExpression m_pattern;
};

// Puts the strict handler in front of Qt Test's once Qt Test's is the current one.
inline void armStrictWarnings()
{
    StrictState &s = strictState();
    std::lock_guard lock(s.mutex);
    if (!s.running || s.armed)
        return;
    QtMessageHandler current = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(current);
    if (current == s.outer)
        return;
    s.qtest = qInstallMessageHandler(strictHandler);
    s.armed = true;
}

template <class TestObject>
class Strict final : public TestObject
{
public:
    const QMetaObject *metaObject() const override
    {
        armStrictWarnings();
        return TestObject::metaObject();
    }
};

// Runs the test object strictly; a run in which the handler never got in place fails, so
// that a change in Qt Test cannot quietly turn the suites lenient.
inline int runStrict(QObject *test, int argc, char **argv)
{
    StrictState &s = strictState();
    {
        std::lock_guard lock(s.mutex);
        s.outer = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(s.outer);
        s.running = true;
        s.armed = false;
    }
    const int failures = QTest::qExec(test, argc, argv);
    bool armed = false;
    {
        std::lock_guard lock(s.mutex);
        armed = s.armed;
        s.running = false;
        s.armed = false;
        s.qtest = nullptr;
        // Qt Test put back the handler it found; make sure ours is gone too.
        if (armed) {
            QtMessageHandler current = qInstallMessageHandler(nullptr);
            qInstallMessageHandler(current == strictHandler ? s.outer : current);
        }
    }
    if (!armed && failures == 0) {
        std::fprintf(stderr, "FAIL!  : the strict warning handler was never installed\n");
        return 1;
    }
    return failures;
}

} // namespace MerovanTest

#define MEROVAN_TEST_RUN_(TestObject)                                                                              \
    MerovanTest::Strict<TestObject> tc;                                                                            \
    QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
    return MerovanTest::runStrict(&tc, argc, argv);

#define MEROVAN_TEST_APPLESS_MAIN(TestObject)                                                                      \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        MEROVAN_TEST_RUN_(TestObject)                                                                              \
    }

#define MEROVAN_TEST_GUILESS_MAIN(TestObject)                                                                      \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        QCoreApplication app(argc, argv);                                                                          \
        MEROVAN_TEST_RUN_(TestObject)                                                                              \
    }

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define MEROVAN_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        QApplication app(argc, argv);                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        MEROVAN_TEST_RUN_(TestObject)                                                                              \
    }
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define MEROVAN_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        QGuiApplication app(argc, argv);                                                                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        MEROVAN_TEST_RUN_(TestObject)                                                                              \
    }
#else
#define MEROVAN_TEST_MAIN(TestObject) MEROVAN_TEST_GUILESS_MAIN(TestObject)
#endif
