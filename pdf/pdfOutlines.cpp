#include "pdf/pdfOutlines.h"

namespace velmora {

// No outline items can be made yet, so there is never anything to write.
void TPDFOutlines::Save(TPDFDocument&) {}

} // namespace velmora
