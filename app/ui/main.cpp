// jpg2pdf-gui: the desktop application.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "app/ui/AboutFrm.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/FormUtils.h"
#include "app/ui/MainFrm.h"
#include "app/ui/SingleUtils.h"

using namespace velmora;

namespace {

// Pictures of the three windows for the documentation (scripts/screenshots.sh):
//   jpg2pdf-gui --screenshot OUTDIR PICTURE...
int TakeScreenshots(const QStringList& args) {
  if (args.size() < 3) return 2;
  const QString outDir = args.at(2);
  QDir().mkpath(outDir);
  TMainForm form;
  form.show();
  for (int i = 3; i < args.size(); ++i) form.AddFile(QFileInfo(args.at(i)).absoluteFilePath());
  form.FocusFile(form.FileList().Count() > 1 ? form.FileList().Items(1)->FilePath() : std::string());
  auto settle = [] {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  settle();
  bool ok = form.grab().save(outDir + "/main-window.png");

  TConfirmConvertForm convert(&form);
  convert.PrepareDialog();
  const QString folder = args.size() > 3 ? QFileInfo(args.at(3)).absolutePath() : QDir::homePath();
  convert.edtFileName->setText(QDir(folder).filePath(QStringLiteral("Summer holiday.pdf")));
  convert.edtTiTle->setText(QStringLiteral("Summer holiday 2026"));
  convert.show();
  settle();
  ok = convert.grab().save(outDir + "/convert-dialog.png") && ok;
  convert.hide();

  TAboutForm about(&form);
  about.show();
  settle();
  ok = about.grab().save(outDir + "/about-box.png") && ok;
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("jpg2pdf-gui"));
  app.setApplicationDisplayName(QString());
  app.setDesktopFileName(QStringLiteral("jpg2pdf-gui"));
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
