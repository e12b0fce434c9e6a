#pragma once
// Enumerations, small sets and the exception shared by the engine's units.
#include <cstdint>
#include <initializer_list>

#include "platform/Exception.h"

namespace velmora {

class TPDFException : public Exception {
public:
  using Exception::Exception;
};

// A set of enumeration members, as a bit mask.
template <typename E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  constexpr bool Contains(E e) const { return (FBits >> static_cast<unsigned>(e)) & 1u; }
  constexpr TSet& Include(E e) {
    FBits |= 1u << static_cast<unsigned>(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    FBits &= ~(1u << static_cast<unsigned>(e));
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TSet&) const = default;

private:
  uint32_t FBits = 0;
};

enum TCompressionType : uint8_t { ctNone, ctFlate };
enum TPageLayout : uint8_t { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TPageMode : uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TViewerPreference : uint8_t { vpHideToolBar, vpHideMenuBar, vpHideWindowUI, vpFitWindow, vpCenterWindow };
using TViewerPreferences = TSet<TViewerPreference>;
enum TPDFCriptoOption : uint8_t {
  coPrint,
  coModifyStructure,
  coCopyInformation,
  coModifyAnnotation,
  coPrintHi,
  coFillAnnotation,
  coExtractInfo,
  coAssemble
};
using TPDFCtiptoOptions = TSet<TPDFCriptoOption>;
// kl40 and kl128 use RC4 (revisions 2 and 3); klAES128 is AES-128 (revision 4,
// PDF 1.6) and klAES256 AES-256 (revision 6, PDF 1.7 extension level 8).
enum TPDFKeyLength : uint8_t { kl40, kl128, klAES128, klAES256 };
enum TPDFVersion : uint8_t { v13, v14, v15, v16, v17 };

enum ImageCompression : uint8_t { icFlate, icDCT, icCCITTGroup3, icCCITTGroup3TwoD, icCCITTGroup4 };

} // namespace velmora
