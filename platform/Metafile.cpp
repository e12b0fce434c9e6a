#include "platform/Metafile.h"

namespace velmora {

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, const TDeviceContext* reference)
    : FMetafile(metafile), FReference(TDeviceContext::CompatibleWith(reference)) {}

TMetafileCanvas::~TMetafileCanvas() = default;

} // namespace velmora
