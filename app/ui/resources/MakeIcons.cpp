// Draws the application's icons and the About banner as PNG files. The PNGs
// are kept in the repository; run this again after changing a drawing:
//   cmake --build <build> --target make_icons
//   QT_QPA_PLATFORM=offscreen <build>/app/ui/make_icons app/ui/resources
//   packaging/icons
// (the second folder receives the application icon for the desktop's icon
// theme, in the sizes the package installs).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// Every icon is drawn on a 32 x 32 grid and rendered at 1x and 2x.
using TDraw = std::function<void(QPainter&)>;

const QColor kInk(40, 52, 72);

void Save(const QString& dir, const QString& name, const TDraw& draw) {
  for (int scale : {1, 2}) {
    QImage image(32 * scale, 32 * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill, whatever the drawing leaves
    // uncovered would not come out transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    const QString file = dir + "/icons/" + name + (scale == 2 ? "@2x.png" : ".png");
    if (!image.save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  }
}

// A framed landscape photograph: sky, sun and two hills.
void Photo(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 1.5, 1.5);
  // Everything inside the frame is placed as fractions of this inner rectangle, so the picture
  // scales with r. For the add icon, r = (1.5, 4.5, 26, 21) gives in = (3.5, 6.5, 22, 17), and the
  // sun is centred at (20, 11.3) with a radius of 2.4.
  const QRectF in = r.adjusted(2, 2, -2, -2);
  QLinearGradient sky(in.topLeft(), in.bottomLeft());
  sky.setColorAt(0, QColor(92, 156, 230));
  sky.setColorAt(1, QColor(190, 222, 250));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRect(in);
  p.setBrush(QColor(255, 204, 51));
  p.drawEllipse(QPointF(in.right() - in.width() * 0.25, in.top() + in.height() * 0.28), in.width() * 0.11,
                in.width() * 0.11);
  // The hills are one closed path: up the left edge, two quadratic humps across to the right edge,
  // then back along the bottom, so one fill covers everything below the ridge.
  QPainterPath hills;
  hills.moveTo(in.left(), in.bottom());
  hills.lineTo(in.left(), in.top() + in.height() * 0.7);
  hills.quadTo(in.left() + in.width() * 0.3, in.top() + in.height() * 0.35, in.left() + in.width() * 0.6,
               in.top() + in.height() * 0.72);
  hills.quadTo(in.left() + in.width() * 0.8, in.top() + in.height() * 0.55, in.right(), in.top() + in.height() * 0.68);
  hills.lineTo(in.right(), in.bottom());
  hills.closeSubpath();
  p.setBrush(QColor(76, 160, 72));
  p.drawPath(hills);
}

// A round badge with a plus, a minus or a cross in the lower right corner.
void Badge(QPainter& p, const QColor& colour, char sign) {
  // The disc of radius 7 around (24.5, 24.5) spans 17.5 to 31.5, inside the grid. The gradient's
  // centre is moved up and to the left, so the light falls from the top left. The white outline
  // keeps the badge apart from the drawing under it, which is why callers draw the badge last.
  const QPointF c(24.5, 24.5);
  QRadialGradient g(c - QPointF(2, 2), 8);
  g.setColorAt(0, colour.lighter(135));
  g.setColorAt(1, colour);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(g);
  p.drawEllipse(c, 7, 7);
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
  // '+' draws both strokes, '-' only the horizontal one and 'x' the two diagonals; any other
  // character leaves a plain disc.
  if (sign == '+' || sign == '-') p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
  if (sign == '+') p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
  if (sign == 'x') {
    p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
    p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
  }
}

// The back panel with its tab is drawn first, then the front panel over it. The front is slanted
// and reaches x 30.5, past the back's right edge at 27.5, so the folder looks open.
void Folder(QPainter& p) {
  QLinearGradient g(0, 8, 0, 28);
  g.setColorAt(0, QColor(255, 214, 110));
  g.setColorAt(1, QColor(232, 166, 40));
  p.setPen(QPen(QColor(150, 100, 20), 1.2));
  p.setBrush(QColor(240, 186, 70));
  QPainterPath back;
  back.moveTo(2.5, 27);
  back.lineTo(2.5, 6.5);
  back.lineTo(11, 6.5);
  back.lineTo(13.5, 9);
  back.lineTo(27.5, 9);
  back.lineTo(27.5, 27);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(g);
  QPainterPath front;
  front.moveTo(2.5, 27);
  front.lineTo(5.5, 13);
  front.lineTo(30.5, 13);
  front.lineTo(27.5, 27);
  front.closeSubpath();
  p.drawPath(front);
}

// The up arrow points at (16, 3), with its stem from x 11 to 21 reaching down to y 29. For down,
// the path is mirrored by y' = 32 - y, which moves the tip to (16, 29). The gradient is set after
// the flip in fixed coordinates, so both arrows are light at the top left and dark at the bottom
// right.
void Arrow(QPainter& p, bool up) {
  QPainterPath a;
  a.moveTo(16, 3);
  a.lineTo(29, 16);
  a.lineTo(21, 16);
  a.lineTo(21, 29);
  a.lineTo(11, 29);
  a.lineTo(11, 16);
  a.lineTo(3, 16);
  a.closeSubpath();
  if (!up) {
    QTransform flip;
    flip.translate(0, 32);
    flip.scale(1, -1);
    a = flip.map(a);
  }
  QLinearGradient g(0, 3, 32, 29);
  g.setColorAt(0, QColor(110, 200, 90));
  g.setColorAt(1, QColor(36, 130, 48));
  p.setPen(QPen(QColor(24, 96, 34), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  p.setBrush(g);
  p.drawPath(a);
}

void Bin(QPainter& p) {
  // A horizontal gradient, light in the middle and darker at both sides, makes the body look
  // round.
  QLinearGradient g(6, 0, 26, 0);
  g.setColorAt(0, QColor(200, 208, 220));
  g.setColorAt(0.5, QColor(245, 247, 250));
  g.setColorAt(1, QColor(170, 180, 196));
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(g);
  QPainterPath body;
  body.moveTo(7, 9);
  body.lineTo(25, 9);
  body.lineTo(23, 29);
  body.lineTo(9, 29);
  body.closeSubpath();
  p.drawPath(body);
  // The lid overhangs the body on both sides and the handle sits above it; the three vertical
  // lines are the grooves.
  p.drawRoundedRect(QRectF(4.5, 5.5, 23, 3.5), 1, 1);
  p.drawRoundedRect(QRectF(12.5, 2.5, 7, 3), 1, 1);
  for (double x : {12.0, 16.0, 20.0}) p.drawLine(QPointF(x, 12.5), QPointF(x, 26));
}

// A page with its top right corner cut off from (20, 1.5) to (27.5, 9). The fold path is left
// open; QPainter closes a path for filling but not for the outline, so the corner triangle is
// shaded and the diagonal comes from the page's own outline.
void Document(QPainter& p) {
  QPainterPath page;
  page.moveTo(5.5, 1.5);
  page.lineTo(20, 1.5);
  page.lineTo(27.5, 9);
  page.lineTo(27.5, 30.5);
  page.lineTo(5.5, 30.5);
  page.closeSubpath();
  p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  p.setBrush(Qt::white);
  p.drawPath(page);
  QPainterPath fold;
  fold.moveTo(20, 1.5);
  fold.lineTo(20, 9);
  fold.lineTo(27.5, 9);
  p.setBrush(QColor(220, 226, 236));
  p.drawPath(fold);
  p.setPen(QPen(QColor(180, 190, 205), 1));
  for (double y : {7.0, 10.0}) p.drawLine(QPointF(8.5, y), QPointF(17, y));
  // The red "PDF" band.
  QLinearGradient band(0, 14, 0, 25);
  band.setColorAt(0, QColor(230, 60, 50));
  band.setColorAt(1, QColor(176, 24, 24));
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  // The band runs from x 1.5 to 26.5, out past the page's left edge at 5.5, like a label stuck
  // onto the page.
  p.drawRoundedRect(QRectF(1.5, 14, 25, 11), 2, 2);
  // The text needs DejaVu Sans to be installed; otherwise Qt picks a substitute font and the PNGs
  // come out different.
  QFont f("DejaVu Sans");
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(1.5, 14, 25, 11), Qt::AlignCenter, "PDF");
}

// A disc of radius 13.5 around the grid's centre, with one bold letter in the middle. The gradient
// centre at (12, 10) puts the highlight up and to the left.
void Round(QPainter& p, const QColor& colour, const QString& text) {
  QRadialGradient g(QPointF(12, 10), 18);
  g.setColorAt(0, colour.lighter(150));
  g.setColorAt(1, colour);
  p.setPen(QPen(colour.darker(140), 1.2));
  p.setBrush(g);
  p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
  QFont f("DejaVu Serif");
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, text);
}

// The photo sits in the upper left, with a smaller document over its lower right: the transform
// maps the document's grid to 10 through 31.1, so its page starts at x 13.6. save and restore keep
// the transform from reaching the caller, which matters because Banner and ThemeIcons draw this
// under their own scaling.
void AppIcon(QPainter& p) {
  Photo(p, QRectF(1.5, 3.5, 22, 17));
  p.save();
  p.translate(10, 10);
  p.scale(0.66, 0.66);
  Document(p);
  p.restore();
}

// Draws at 332 x 64 logical units, multiplied by scale. The gradient covers the whole image, so no
// transparent fill is needed first. The last faint frame reaches x 340 and is cut off at the right
// edge. The icon, scaled by 1.5 from (12, 8), takes up x 12 to 60, so both lines of text start at
// x 70.
void Banner(const QString& dir, int scale) {
  QImage image(332 * scale, 64 * scale, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  QLinearGradient g(0, 0, 332, 64);
  g.setColorAt(0, QColor(28, 64, 128));
  g.setColorAt(1, QColor(66, 128, 200));
  p.fillRect(QRectF(0, 0, 332, 64), g);
  // A few faint picture frames for texture.
  p.setPen(QPen(QColor(255, 255, 255, 40), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(230, 8, 48, 36));
  p.drawRect(QRectF(262, 22, 48, 36));
  p.drawRect(QRectF(296, 4, 44, 32));
  p.save();
  p.translate(12, 8);
  p.scale(1.5, 1.5);
  AppIcon(p);
  p.restore();
  QFont f("DejaVu Sans");
  f.setPixelSize(17);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(70, 10, 260, 24), Qt::AlignLeft | Qt::AlignVCenter, "JPG to PDF Converter");
  f.setPixelSize(11);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(210, 226, 248));
  p.drawText(QRectF(70, 34, 260, 18), Qt::AlignLeft | Qt::AlignVCenter, "Pictures into one PDF, page by page");
  p.end();
  image.save(dir + (scale == 2 ? "/banner@2x.png" : "/banner.png"));
}

} // namespace

// The application icon in the sizes of the desktop's hicolor icon theme, as
// <dir>/<N>x<N>/apps/jpg2pdf-gui.png.
void ThemeIcons(const QString& dir) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The division is done in floating point, because size / 32 in integers would give a scale of
    // 0 for 16 and 24. Here 16 gives 0.5 and 256 gives 8.
    p.scale(size / 32.0, size / 32.0);
    AppIcon(p);
    p.end();
    // Both %1 markers take the size, giving for example dir/48x48/apps.
    const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(size);
    QDir().mkpath(folder);
    if (!image.save(folder + "/jpg2pdf-gui.png")) std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
  }
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The output folder is the first argument, or the current folder if none is given. Local 8-bit
  // decoding follows the file system's encoding of the name.
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(dir + "/icons");
  // Each icon is a base drawing plus, where needed, a badge; the lambdas draw the badge second so
  // it lies over the base. Plain functions with the TDraw signature, such as Document and AppIcon,
  // are passed directly.
  Save(dir, "add", [](QPainter& p) {
    Photo(p, QRectF(1.5, 4.5, 26, 21));
    Badge(p, QColor(40, 150, 60), '+');
  });
  Save(dir, "addfolder", [](QPainter& p) {
    Folder(p);
    Badge(p, QColor(40, 150, 60), '+');
  });
  Save(dir, "remove", [](QPainter& p) {
    Photo(p, QRectF(1.5, 4.5, 26, 21));
    Badge(p, QColor(210, 40, 40), '-');
  });
  Save(dir, "clear", [](QPainter& p) {
    Bin(p);
    Badge(p, QColor(210, 40, 40), 'x');
  });
  Save(dir, "convert", Document);
  Save(dir, "help", [](QPainter& p) { Round(p, QColor(40, 110, 200), "?"); });
  Save(dir, "about", [](QPainter& p) { Round(p, QColor(40, 110, 200), "i"); });
  Save(dir, "up", [](QPainter& p) { Arrow(p, true); });
  Save(dir, "down", [](QPainter& p) { Arrow(p, false); });
  Save(dir, "app", AppIcon);
  Banner(dir, 1);
  Banner(dir, 2);
  // The theme sizes are written only when a second folder is given.
  if (argc > 2) ThemeIcons(QString::fromLocal8Bit(argv[2]));
  return 0;
}
