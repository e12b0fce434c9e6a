#include "pdf/pdfForm.h"

namespace velmora {

// No form fields can be made yet, so the form is always empty and not written.
void TPDFAcroForm::Save(TPDFDocument&) {}

} // namespace velmora
