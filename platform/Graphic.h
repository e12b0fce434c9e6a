#pragma once
// Base of the pictures the engine takes: JPEG pictures and bitmaps.
namespace velmora {

class TGraphic {
public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

} // namespace velmora
