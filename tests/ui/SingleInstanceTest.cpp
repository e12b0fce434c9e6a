// One running copy: a second start wakes the first and leaves.
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>

#include "UiTestSupport.h"
#include "support/TestSupport.h"
#include "app/ui/FormUtils.h"
#include "app/ui/MainFrm.h"
#include "app/ui/SingleUtils.h"

using namespace velmora;
using namespace velmora::test;

class SingleInstanceTest : public QObject {
  Q_OBJECT

private slots:
  // Both instances use the same folder, so the second finds the first's server by its fixed name.
  void secondClaimFailsAndWakesTheFirst() {
    QTemporaryDir dir;
    TSingleInstance first(dir.path());
    QVERIFY(first.Claim());
    QVERIFY(first.ServerName().endsWith("/VeJPG2PDF"));
    // The spy is attached before the second instance signals, so the emission cannot be missed.
    QSignalSpy activated(&first, &TSingleInstance::Activated);
    TSingleInstance second(dir.path());
    QVERIFY(!second.Claim());
    QVERIFY(second.SignalFirst());
    QVERIFY(activated.wait());
    QCOMPARE(activated.count(), 1);
  }

  void nobodyToWakeReportsFailure() {
    QTemporaryDir dir;
    TSingleInstance lonely(dir.path());
    // With nobody listening, signalling with an empty path list and a short wait of 100 returns
    // false instead of hanging.
    QVERIFY(!lonely.SignalFirst({}, 100));
  }

  void wakingBringsTheMainWindowForward() {
    TScratchProfile profile;
    QTemporaryDir dir;
    TSingleInstance first(dir.path());
    QVERIFY(first.Claim());
    TMainForm form;
    // Activated is tied to BringToFront, the same reaction the program gives a second start.
    connect(&first, &TSingleInstance::Activated, &form, [&form] { BringToFront(&form); });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Another window takes focus first, so becoming active afterwards can only come from the
    // wake-up.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!form.isActiveWindow());

    TSingleInstance second(dir.path());
    QVERIFY(!second.Claim());
    QVERIFY(second.SignalFirst());
    QVERIFY(QTest::qWaitForWindowActive(&form));
  }

  void aSecondStartHandsItsFilesToTheFirstWindow() {
    TScratchProfile profile;
    QTemporaryDir runtime, work;
    // Owner-only permissions match what is expected of a folder used as XDG_RUNTIME_DIR by the
    // child process below.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One picture sits in the working folder and two in a subfolder that is passed as a whole.
    for (const char* name : {"one.jpg", "folder/two.jpg", "folder/three.jpg"}) {
      QDir().mkpath(QFileInfo(work.filePath(name)).absolutePath());
      WriteFile(work.filePath(name).toStdString(), MakeJpeg(16, 16));
    }
    TSingleInstance first(runtime.path());
    QVERIFY(first.Claim());
    TMainForm form;
    // The form is attached to the claimed instance, so paths it receives can reach its file list.
    form.AttachInstance(first);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The real program, started from the pictures' folder with a relative
    // name and a folder, as a file manager's "Open with" would.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The child shares the runtime folder to find the first instance's socket and gets the scratch
    // profile as its settings folder.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", profile.Path());
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(work.path());
    second.start(VELMORA_GUI_PROGRAM, {"one.jpg", work.filePath("folder")});
    QVERIFY(second.waitForStarted());
    // This process answers while the second one waits: keep the event loop running.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    // Handing the files over and leaving counts as a successful exit.
    QCOMPARE(second.exitCode(), 0);
    // Polling is needed because the paths arrive through the event loop; the folder's files are
    // listed sorted by name, so three comes before two.
    QTRY_COMPARE(form.FileList().Count(), 3);
    const QStringList expected{work.filePath("one.jpg"), work.filePath("folder/three.jpg"),
                               work.filePath("folder/two.jpg")};
    for (int i = 0; i < 3; ++i)
      QCOMPARE(QString::fromStdString(form.FileList().Items(i)->FilePath()), expected[i]);
  }

  void pathsArriveWholeWhateverTheirBytes() {
    QTemporaryDir dir;
    TSingleInstance first(dir.path());
    QVERIFY(first.Claim());
    QSignalSpy received(&first, &TSingleInstance::PathsReceived);
    TSingleInstance second(dir.path());
    // The paths hold bytes that are not valid UTF-8, a newline, and a 3000-character relative
    // name, all of which must survive the trip.
    const std::vector<std::string> paths{"/a b/\xE9t\xE9.jpg", "/x/line\nbreak.jpg", std::string(3000, 'p')};
    QVERIFY(second.SignalFirst(paths));
    QVERIFY(received.wait());
    // The first argument of the first emission holds the received path list.
    const auto got = received.front().front().value<std::vector<std::string>>();
    QCOMPARE(got.size(), 3u);
    QCOMPARE(got[0], paths[0]);
    QCOMPARE(got[1], paths[1]);
    // A relative name is taken from the sender's current folder.
    QCOMPARE(got[2], QDir::currentPath().toStdString() + "/" + paths[2]);
  }

  void startingTheProgramTwiceLeavesOneProcess() {
    QTemporaryDir runtime, config;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    // The first program is taken as listening once this socket file exists in the runtime folder.
    const QString socket = runtime.path() + "/VeJPG2PDF";

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(VELMORA_GUI_PROGRAM, {});
    QVERIFY(first.waitForStarted());
    // Ready once it listens.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) || first.state() != QProcess::Running, 60000);
    // If the wait ended because the first program stopped instead, this fails.
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELMORA_GUI_PROGRAM, {});
    // The second start must end by itself with code 0 while the first keeps running.
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // A copy that dies without cleaning up does not block the next start.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(60000));
    // Claiming succeeds although the killed copy left its socket behind.
    TSingleInstance next(runtime.path());
    QVERIFY(next.Claim());
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
