// jpg2pdf-gui: the desktop application.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "app/ui/AboutFrm.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/FormUtils.h"
#include "app/ui/MainFrm.h"
#include "app/ui/PreviewPane.h"
#include "app/ui/Thumbnails.h"
#include "app/ui/SingleUtils.h"

using namespace velmora;

namespace {

// Waits for the window manager and the painting, then takes the window
// with its frame from the screen (the widget alone where there is no frame).
bool Capture(QWidget& window, const QString& file) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QScreen* screen = window.screen();
  const QRect frame = window.frameGeometry();
  QPixmap shot = screen != nullptr && frame != window.geometry()
                     ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                     : window.grab();
  return !shot.isNull() && shot.save(file);
}

// Pictures of the windows for the documentation (scripts/screenshots.sh):
//   jpg2pdf-gui --screenshot OUTDIR [--dark] PICTURE...
// With --dark the program is given a dark palette, as a dark desktop theme would.
int TakeScreenshots(QStringList args) {
  if (args.size() < 3) return 2;
  const QString outDir = args.at(2);
  args = args.mid(3);
  QString suffix;
  if (!args.isEmpty() && args.first() == QLatin1String("--dark")) {
    args.removeFirst();
    QApplication::setPalette(DarkPalette());
    suffix = QStringLiteral("-dark");
  }
  QDir().mkpath(outDir);
  TMainForm form;
  form.show();
  std::vector<std::string> paths;
  for (const QString& arg : args) paths.push_back(QFile::encodeName(QFileInfo(arg).absoluteFilePath()).toStdString());
  form.AddPaths(paths);
  form.SelectRows({form.FileList().Count() > 1 ? 1 : 0});
  QElapsedTimer clock;
  clock.start();
  // Until the thumbnails and the preview are in.
  while (clock.elapsed() < 10000 && (form.Thumbnails()->Pending() > 0 || form.Preview()->Picture().isNull()))
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  bool ok = Capture(form, outDir + "/main-window" + suffix + ".png");

  TConfirmConvertForm convert(&form);
  convert.PrepareDialog();
  const QString folder = args.isEmpty() ? QDir::homePath() : QFileInfo(args.first()).absolutePath();
  convert.edtFileName->setText(QDir(folder).filePath(QStringLiteral("Summer holiday.pdf")));
  convert.edtTiTle->setText(QStringLiteral("Summer holiday 2026"));
  convert.show();
  ok = Capture(convert, outDir + "/convert-dialog" + suffix + ".png") && ok;
  convert.hide();

  TAboutForm about(&form);
  about.show();
  while (about.Fading()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  ok = Capture(about, outDir + "/about-box" + suffix + ".png") && ok;
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("jpg2pdf-gui"));
  app.setApplicationDisplayName(QString());
  app.setDesktopFileName(QStringLiteral("jpg2pdf-gui"));
  // The desktop's language, where a translation is built in; Qt's own
  // texts (file dialogs, standard buttons) from the system's Qt.
  QTranslator own, qt;
  if (own.load(QLocale(), QStringLiteral("jpg2pdf-gui"), QStringLiteral("_"), QStringLiteral(":/translations")))
    app.installTranslator(&own);
  if (qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qt);
  const QStringList args = app.arguments();
  if (args.size() > 1 && args.at(1) == QLatin1String("--screenshot")) return TakeScreenshots(args);

  // Files and folders to add, as the file system's bytes (argv, not the
  // decoded arguments, so that names that are not UTF-8 survive).
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);

  TSingleInstance instance;
  if (!instance.Claim()) {
    // Another copy runs: hand it the files, bring it forward and leave
    // without a window.
    instance.SignalFirst(paths);
    return 0;
  }
  TMainForm form;
  form.AttachInstance(instance);
  form.show();
  if (!paths.empty()) QTimer::singleShot(0, &form, [&form, paths] { form.AddPaths(paths); });
  return app.exec();
}
