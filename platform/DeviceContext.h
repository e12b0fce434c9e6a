#pragma once
// The reference device context: a screen-like device at 96 pixels per inch.
// Pages size their canvases with it and the metafile player measures with it.
namespace velmora {

enum TDeviceCap { LOGPIXELSX = 88, LOGPIXELSY = 90, HORZRES = 8, VERTRES = 10 };

class TDeviceContext {
public:
  TDeviceContext() = default;
  // A memory context compatible with another one (or with the screen).
  static TDeviceContext CompatibleWith(const TDeviceContext* other) {
    return other ? *other : TDeviceContext();
  }
  int GetDeviceCaps(TDeviceCap cap) const;
  int LogPixelsX() const { return FLogPixelsX; }
  int LogPixelsY() const { return FLogPixelsY; }

private:
  int FLogPixelsX = 96;
  int FLogPixelsY = 96;
};

// Windows' MulDiv: a * b / c rounded half away from zero, -1 when c is 0.
int MulDiv(int a, int b, int c);

} // namespace velmora
