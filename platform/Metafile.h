#pragma once
// An enhanced metafile held in memory as EMF records, and the canvas that
// records drawing into it. The canvas has its life cycle here; drawing
// operations and playback arrive with the metafile player.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DeviceContext.h"

namespace velmora {

class TMetafile {
public:
  int Width() const { return FWidth; }   // device pixels
  int Height() const { return FHeight; } // device pixels
  void SetWidth(int value) { FWidth = value; }
  void SetHeight(int value) { FHeight = value; }
  bool Enhanced() const { return FEnhanced; }
  void SetEnhanced(bool value) { FEnhanced = value; }
  // The records between the header and the end-of-file record.
  const std::string& Records() const { return FRecords; }
  std::string& Records() { return FRecords; }
  bool HasDrawing() const { return !FRecords.empty(); }

private:
  int FWidth = 0;
  int FHeight = 0;
  bool FEnhanced = true;
  std::string FRecords;
};

class TMetafileCanvas {
public:
  TMetafileCanvas(TMetafile& metafile, const TDeviceContext* reference);
  ~TMetafileCanvas();
  TMetafileCanvas(const TMetafileCanvas&) = delete;
  TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;
  TMetafile& Metafile() { return FMetafile; }
  const TDeviceContext& Reference() const { return FReference; }

private:
  TMetafile& FMetafile;
  TDeviceContext FReference;
};

} // namespace velmora
