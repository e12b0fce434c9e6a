/*
 * Generates a PDF file in one front-to-back pass. Settings can change only while idle. BeginDoc
 * resets all per-generation state, derives the file identifier and key, opens the output (a memory
 * buffer or a temporary file beside the target) and writes the header. Every object number comes
 * from GetNextObjectNumber, which also reserves a zero offset that StartObject later fills in.
 * EndDoc writes the remaining objects, then the cross-reference table from those offsets and the
 * trailer, and hands the bytes over. A failure in NewPage or EndDoc aborts the generation: the
 * state is reset and the temporary file is deleted.
 */
#include "pdf/PDF.h"

#include <cmath>

#include "pdf/pdfMD5.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfZLib.h"
#include "platform/FileUtils.h"
#include "platform/Shell.h"

namespace velmora {

namespace {
// Exception messages shared by the setters, the life-cycle calls and the output guard.
const char* const kInProgress = "Generation PDF file in progress";
const char* const kNotActivated = "Generation PDF file not activated";
const char* const kCannotChange = "Cannot change this value";
const char* const kOutputFailed = "Writing PDF file failed";

// Recursive quicksort by name, middle element as pivot; names compare byte by byte.
template <typename T>
void QuickSortByName(std::vector<T>& items, int low, int high) {
  // Hoare-style partition: both scans stop on names equal to the pivot, so duplicates are swapped
  // and split between the halves. The callers pass only valid ranges with at least two items. For
  // example, "b","a","c" takes pivot "a"; the first swap gives "a","b","c", and the recursion on
  // items 1..2 changes nothing.
  int i = low, j = high;
  // The pivot is copied because the swaps below move the element it came from.
  const std::string pivot = items[static_cast<std::size_t>((low + high) / 2)].Name;
  do {
    while (items[static_cast<std::size_t>(i)].Name < pivot) ++i;
    while (items[static_cast<std::size_t>(j)].Name > pivot) --j;
    if (i <= j) {
      std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (low < j) QuickSortByName(items, low, j);
  if (i < high) QuickSortByName(items, i, high);
}
} // namespace

// ---------------------------------------------------------------- output

// The output of one generation: the in-memory copy for a caller's stream, or
// the temporary file. After a failed write it refuses every further write:
// the bytes that did not arrive would leave a hole that shifts every offset.
class TPDFOutput : public TStream {
public:
  // The typed raw pointer is kept for Memory() or File(), while FTarget owns the stream; each
  // constructor sets only its own pointer.
  explicit TPDFOutput(std::unique_ptr<TMemoryStream> memory) : FMemory(memory.get()), FTarget(std::move(memory)) {}
  explicit TPDFOutput(std::unique_ptr<TFileStream> file) : FFile(file.get()), FTarget(std::move(file)) {}

  // The output is write-only; reading is always refused.
  std::size_t Read(void*, std::size_t) override { throw TPDFException(kOutputFailed); }
  // A write that throws latches FFailed, so every later Write or CopyFromFile is refused instead
  // of writing after a gap.
  std::size_t Write(const void* buffer, std::size_t count) override {
    Check();
    try {
      return FTarget->Write(buffer, count);
    } catch (...) {
      FFailed = true;
      throw;
    }
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // The file is written front to back; only the position may be asked.
    if (offset != 0 || origin != soCurrent) throw TPDFException(kOutputFailed);
    // Only the current position is reported; StartObject and WriteXref read it as the offset of
    // the next byte.
    return FTarget->Seek(0, soCurrent);
  }
  // Nothing is ever overwritten, so the size equals the position.
  int64_t Size() override { return Position(); }
  // Same failure latch as Write.
  void CopyFromFile(const std::string& fileName, const TFileIdentity& expected) override {
    Check();
    try {
      FTarget->CopyFromFile(fileName, expected);
    } catch (...) {
      FFailed = true;
      throw;
    }
  }
  bool Failed() const { return FFailed; }
  // Exactly one of them is set, as chosen at BeginDoc.
  TMemoryStream* Memory() const { return FMemory; }
  TFileStream* File() const { return FFile; }

private:
  void Check() const {
    if (FFailed) throw TPDFException(kOutputFailed);
  }
  TMemoryStream* FMemory = nullptr;
  TFileStream* FFile = nullptr;
  std::unique_ptr<TStream> FTarget;
  // Never reset; a failed output object is dropped only by ResetDocument.
  bool FFailed = false;
};

// ---------------------------------------------------------------- TPDFDocInfo

TPDFDocInfo::TPDFDocInfo()
    : FAuthor("Windows 9x/NT/2000/XP User"), FCreator("Velmora JPG to PDF Convertor"), FKeywords("Velmora JPG to PDF"),
      FSubject("None"), FTitle("No Title"), FProducer("Velmora JPG to PDF Convertor"), FCreationDate(Now()) {}

// Copies creator, date, author, title, subject and keywords; the producer and the object number
// stay as they are.
void TPDFDocInfo::Assign(const TPDFDocInfo& source) {
  FCreator = source.FCreator;
  FCreationDate = source.FCreationDate;
  FAuthor = source.FAuthor;
  FTitle = source.FTitle;
  FSubject = source.FSubject;
  FKeywords = source.FKeywords;
}

// ---------------------------------------------------------------- construction

TPDFDocument::TPDFDocument()
    : FPages(std::make_unique<TPDFPages>(this, false)), FFormPages(std::make_unique<TPDFPages>(this, true)),
      FImages(std::make_unique<TPDFImages>(this)), FFonts(std::make_unique<TPDFFonts>(this)),
      FActions(std::make_unique<TPDFActions>(this)), FOutlines(std::make_unique<TPDFOutlines>(this)),
      FAcroForm(std::make_unique<TPDFAcroForm>(this)) {
  // FGenerating is still false here, so the setter below cannot throw.
  FDocumentInfo = std::make_unique<TPDFDocInfo>();
  SetReferenceDC(nullptr);
}

// ResetDocument drops the output stream before DiscardOutput deletes the temporary file it wrote
// to.
TPDFDocument::~TPDFDocument() {
  if (FGenerating) {
    // The unfinished file is of no use to anybody: remove it.
    ResetDocument();
    DiscardOutput();
    FGenerating = false;
  }
}

// ---------------------------------------------------------------- properties

void TPDFDocument::SetFileName(const std::string& value) {
  if (FGenerating) throw TPDFException(kInProgress);
  FFileName = value;
}

void TPDFDocument::SetOutputStream(TStream* stream) {
  if (FGenerating) throw TPDFException(kInProgress);
  FOutputStream = stream;
}

void TPDFDocument::SetProtectionEnabled(bool value) {
  if (FGenerating) throw TPDFException(kInProgress);
  FProtectionEnabled = value;
}

void TPDFDocument::SetProtectionOptions(TPDFCtiptoOptions value) {
  if (FGenerating) throw TPDFException(kInProgress);
  FProtectionOptions = value;
}

void TPDFDocument::SetOwnerPassword(const std::string& value) {
  if (FGenerating) throw TPDFException(kInProgress);
  FOwnerPassword = value;
}

void TPDFDocument::SetUserPassword(const std::string& value) {
  if (FGenerating) throw TPDFException(kInProgress);
  FUserPassword = value;
}

// The same value is accepted even while generating. A stronger key raises the version to the least
// one in kLeast, indexed by key length, and never lowers it.
void TPDFDocument::SetProtectionKeyLength(TPDFKeyLength value) {
  if (value == FProtectionKeyLength) return;
  if (FGenerating) throw TPDFException(kCannotChange);
  FProtectionKeyLength = value;
  static const TPDFVersion kLeast[] = {v13, v14, v16, v17};
  if (FVersion < kLeast[value]) FVersion = kLeast[value];
}

// The reverse of SetProtectionKeyLength: kStrongest, indexed by version, caps the key length. For
// example, the first version (1.3) brings any stronger key down to kl40.
void TPDFDocument::SetVersion(TPDFVersion value) {
  if (value == FVersion) return;
  if (FGenerating) throw TPDFException(kCannotChange);
  FVersion = value;
  static const TPDFKeyLength kStrongest[] = {kl40, kl128, kl128, klAES128, klAES256};
  if (FProtectionKeyLength > kStrongest[value]) FProtectionKeyLength = kStrongest[value];
}

void TPDFDocument::SetOnePass(bool value) {
  if (FGenerating) throw TPDFException(kInProgress);
  FOnePass = value;
}

// Unlike most setters, this one also works during generation; zero and negative values are
// refused.
void TPDFDocument::SetResolution(int value) {
  // Pages divide by it and scale every coordinate by it.
  if (value <= 0) throw TPDFException("Out of range");
  FResolution = value;
}

void TPDFDocument::SetEmulateStandardFont(bool value) {
  if (value == FEmulateStandardFont) return;
  if (FGenerating) throw TPDFException(kCannotChange);
  FEmulateStandardFont = value;
}

void TPDFDocument::SetReferenceDC(const TDeviceContext* dc) {
  if (FGenerating) throw TPDFException(kInProgress);
  FReferenceDC = TDeviceContext::CompatibleWith(dc);
}

// Scripts, destinations and embedded files belong to one generation: added
// before BeginDoc they would be wiped by its reset without a word.
void TPDFDocument::AddJSFunction(const std::string& name, const std::string& params, const std::string& body) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  auto f = std::make_unique<TPDFJSFunction>();
  f->Name = name;
  f->Params = params;
  f->Body = body;
  // Names are neither checked nor merged, so duplicates are kept; WriteNames emits them in the
  // order they were added.
  FJSFList.push_back(std::move(f));
}

void TPDFDocument::AddNamedDestination(const std::string& name, int pageIndex, int top) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  // The last field is the object number, which WriteNamedDests assigns.
  FNamedDests.push_back(TNamedDestRecord{name, pageIndex, top, 0});
}

void TPDFDocument::AddEmbeddedFile(const std::string& name, const std::string& fileName) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  FEmbedFiles.push_back(TEmbedFileRecord{name, fileName, 0});
}

// An action already held by this document returns at once and keeps its number, so registering it
// again is harmless.
void TPDFDocument::RegisterAction(TPDFAction* action) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  if (action == nullptr || action->Document() == this) return;
  // Adopting an action nobody in this document holds would leave two owners.
  if (FActions->Adopt(action) < 0) throw TPDFException("Action is not owned by the document");
  // Only an action that has no number yet gets one, so a number is never replaced.
  if (action->ActionObjectNumber() < 1) action->SetActionObjectNumber(GetNextObjectNumber());
}

// On success the caller's pointer is left empty; if the action already belongs to a document, this
// throws and the caller keeps it.
void TPDFDocument::AdoptAction(std::unique_ptr<TPDFAction>& action) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  if (action == nullptr) return;
  if (action->Document() != nullptr) throw TPDFException("Action is already registered");
  TPDFAction* raw = action.get();
  FActions->Add(std::move(action));
  if (raw->ActionObjectNumber() < 1) raw->SetActionObjectNumber(GetNextObjectNumber());
}

TPDFURLAction* TPDFDocument::AddURLAction(const std::string& url) {
  return RegisterAction(std::make_unique<TPDFURLAction>(url));
}

// A null action clears the open action, even while idle. Any other action is registered first,
// which gives it the number WriteCatalog writes.
void TPDFDocument::SetOpenAction(TPDFAction* action) {
  if (action != nullptr) RegisterAction(action);
  FOpenAction = action;
}

// ---------------------------------------------------------------- images

int TPDFDocument::AddImageFromFile(const std::string& fileName, ImageCompression compression, int maskIndex,
                                   bool isMask, int transparentColor) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  FImages->AddFromFile(fileName, compression, maskIndex, isMask, transparentColor);
  // The new image is the last one in the list, so its index is Count() - 1.
  return FImages->Count() - 1;
}

int TPDFDocument::AddImageFromGraphic(TGraphic& graphic, ImageCompression compression, int maskIndex, bool isMask,
                                      int transparentColor) {
  if (!FGenerating) throw TPDFException(kNotActivated);
  FImages->Add(graphic, compression, maskIndex, isMask, transparentColor);
  return FImages->Count() - 1;
}

// ---------------------------------------------------------------- life cycle

void TPDFDocument::ResetDocument() {
  // Only per-generation state is cleared; the file name, passwords, version and other settings
  // survive. FTempFileName is also left alone, so that DiscardOutput can still delete the file
  // afterwards.
  FObjectCount = 0;
  FDocumentInfo->FNumber = 0;
  FPagesNumber = 0;
  FCatalogNumber = 0;
  FEncryptNumber = 0;
  FObjectOffsets.clear();
  FFields.clear();
  FImages->Clear();
  FFonts->Clear();
  FPages->Clear();
  FFormPages->Clear();
  FActions->Clear();
  FOutlines->Clear();
  FAcroForm->Clear();
  FJSFList.clear();
  FCurrentPage = nullptr;
  FEmbedFiles.clear();
  FNamedDests.clear();
  FOpenAction = nullptr;
  FOutput.reset();
  // The pictures of this document need the loader's spare buffer no more.
  ReleaseSpareBuffer();
}

// Only file output sets FTempFileName, and CloseOutput clears it after the rename, so a finished
// file is never deleted.
void TPDFDocument::DiscardOutput() {
  if (!FTempFileName.empty()) {
    DeleteFile(FTempFileName);
    FTempFileName.clear();
  }
}

// Called before CalcEncryptionKey in BeginDoc, since the key derives from this identifier.
void TPDFDocument::MakeFileID() {
  std::string seed = FFileName + FormatFileIDTime(Now());
  // The AES-128 key derives from the identifier: fresh random bytes keep the
  // key from following the clock.
  if (UsesAES()) seed += SecureRandomBytes(16);
  FFileID = MD5String(seed);
}

void TPDFDocument::WriteHeader() {
  // One header string per version, indexed by FVersion.
  static const char* const kVersions[] = {"%PDF-1.3", "%PDF-1.4", "%PDF-1.5", "%PDF-1.6", "%PDF-1.7"};
  WriteLine(kVersions[FVersion]);
  // A comment line of bytes above 127, which the PDF format uses to mark the file as binary.
  WriteLine("%\xD2\xE5\xD1\xF2");
}

void TPDFDocument::CreateFirstOrNextPage() {
  // FCurrentPage points into the page list and stays valid until ResetDocument clears it.
  FCurrentPage = FPages->Add();
  FCurrentPage->CreateCanvas();
}

// The order matters: the reset clears any earlier generation, the identifier must exist before the
// key is derived, and the output must exist before the header is written.
void TPDFDocument::BeginDoc() {
  if (FGenerating) throw TPDFException(kInProgress);
  ResetDocument();
  MakeFileID();
  ComputePermissions();
  if (FProtectionEnabled) CalcEncryptionKey();
  if (FOutputStream != nullptr) {
    // All bytes stay in memory until CloseOutput copies them, so a failed generation leaves the
    // caller's stream untouched.
    FOutput = std::make_unique<TPDFOutput>(std::make_unique<TMemoryStream>());
  } else {
    // Write beside the target and rename at the end, so that an existing file
    // survives a failed or abandoned generation untouched.
    // Through a symbolic link to the file it names, so that the link stays.
    try {
      FTargetFileName = ResolveLinks(FFileName);
      FTempFileName = CreateTempFileBeside(FTargetFileName);
    } catch (const EFileError& e) {
      // The error is raised again under the name the caller gave.
      throw EFileError(FFileName, e.Reason());
    }
    try {
      FOutput = std::make_unique<TPDFOutput>(std::make_unique<TFileStream>(FTempFileName, fmOpenWrite));
    } catch (const EFileError& e) {
      // The temporary file exists but could not be opened, so it is removed before the error goes
      // on.
      DiscardOutput();
      throw EFileError(FFileName, e.Reason());
    }
  }
  try {
    WriteHeader();
    // Generating is set only after the header has been written; a failing header leaves the
    // document idle.
    FGenerating = true;
    // The page tree's number is reserved before any page exists, and WritePageTree uses it at the
    // end.
    FPagesNumber = GetNextObjectNumber();
    CreateFirstOrNextPage();
  } catch (...) {
    // Any failure here returns the document to idle and deletes the temporary file.
    ResetDocument();
    DiscardOutput();
    FGenerating = false;
    throw;
  }
}

void TPDFDocument::NewPage() {
  if (!FGenerating) throw TPDFException(kNotActivated);
  // A page written in part (one-pass mode) cannot be taken back: the file
  // would go on with a half-written object, so the document is given up.
  try {
    FCurrentPage->CloseCanvas();
    if (FOnePass) FCurrentPage->WritePage();
    CreateFirstOrNextPage();
  } catch (...) {
    AbortAndRethrow();
  }
}

// Must be called inside a catch block: the bare throw below raises the exception being handled
// again. The temporary name is saved first because Abort clears it. Errors other than file errors
// pass through unchanged.
void TPDFDocument::AbortAndRethrow() {
  const std::string temporary = FTempFileName;
  Abort();
  try {
    throw;
  } catch (const EFileError& e) {
    // The hidden temporary file means nothing to the user: name the target.
    if (!temporary.empty() && e.FileName() == temporary) throw EFileError(FFileName, e.Reason());
    throw;
  }
}

void TPDFDocument::CloseOutput() {
  // Memory output: the whole buffer, from position 0, goes to the caller's stream in one copy.
  if (TMemoryStream* mem = FOutput->Memory()) {
    mem->SetPosition(0);
    FOutputStream->CopyFrom(*mem, mem->Size());
    return;
  }
  TFileStream* file = FOutput->File();
  // The file is closed before the rename so that the temporary file is complete and no longer
  // open.
  file->Close();
  try {
    RenameFile(FTempFileName, FTargetFileName);
  } catch (const EFileError& e) {
    throw EFileError(FFileName, e.Reason());
  }
  // Cleared only after a successful rename. If the rename fails, the name is still set, so
  // AbortAndRethrow deletes the temporary file.
  FTempFileName.clear();
}

void TPDFDocument::EndDoc() {
  if (!FGenerating) throw TPDFException(kNotActivated);
  try {
    WriteDocument();
    CloseOutput();
  } catch (...) {
    AbortAndRethrow();
  }
  // Reached only on success; the viewer is launched only for file output with FAutoLaunch set.
  ResetDocument();
  FGenerating = false;
  if (FOutputStream == nullptr && FAutoLaunch) ShellOpen(FFileName);
}

void TPDFDocument::Abort() {
  // Abort on an idle document throws, so callers test Generating first.
  if (!FGenerating) throw TPDFException(kNotActivated);
  ResetDocument();
  DiscardOutput();
  FGenerating = false;
}

// ---------------------------------------------------------------- object writer

TStream& TPDFDocument::Output() {
  if (FOutput == nullptr) throw TPDFException(kNotActivated);
  return *FOutput;
}

// Throws while idle because FOutput exists only between BeginDoc and ResetDocument.
void TPDFDocument::WriteLine(const std::string& text, bool appendLineEnd) {
  if (FOutput == nullptr) throw TPDFException(kNotActivated);
  if (appendLineEnd) {
    // One write per line keeps the buffered file stream busy with few calls.
    std::string line;
    line.reserve(text.size() + 2);
    line += text;
    line += "\r\n";
    FOutput->WriteBuffer(line.data(), line.size());
  } else {
    FOutput->WriteBuffer(text.data(), text.size());
  }
}

// Numbers start at 1 and FObjectOffsets holds one entry per number, so number n's offset is at
// index n - 1. The entry stays 0 until StartObject records the real offset.
int TPDFDocument::GetNextObjectNumber() {
  ++FObjectCount;
  FObjectOffsets.push_back(0);
  return FObjectCount;
}

// A number of 0 or less is allocated here and written back through the reference. A number never
// handed out is refused. The dictionary is opened without a line end, so the caller's first line
// follows "<<".
void TPDFDocument::StartObject(int& number) {
  if (number <= 0) number = GetNextObjectNumber();
  if (number > FObjectCount) throw TPDFException("Out of range");
  const int64_t offset = Output().Position();
  CheckXrefOffset(offset);
  FObjectOffsets[static_cast<std::size_t>(number - 1)] = offset;
  WriteLine(IntToStr(number) + " 0 obj");
  WriteLine("<<", false);
}

void TPDFDocument::WriteXref() {
  // The table's position is kept for the startxref line.
  FXrefOffset = Output().Position();
  WriteLine("xref");
  // The subsection covers object 0 (the free entry) through FObjectCount, so it has count + 1
  // entries.
  WriteLine("0 " + IntToStr(FObjectCount + 1));
  WriteLine("0000000000 65535 f");
  std::string block;
  block.reserve(static_cast<std::size_t>(FObjectCount) * 20);
  for (int64_t offset : FObjectOffsets) {
    CheckXrefOffset(offset);
    // Each entry is exactly 20 bytes: for example, offset 15 becomes "0000000015 00000 n\r\n".
    block += PadZeros(offset, 10);
    block += " 00000 n\r\n";
  }
  WriteLine(block, false);
}

// Needs the catalog, info and encryption numbers, so it must follow WriteCatalog, WriteInfo and
// WriteEncryptDict.
void TPDFDocument::WriteTrailer() {
  WriteLine("trailer");
  WriteLine("<<");
  WriteLine("/Size " + IntToStr(FObjectCount + 1));
  WriteLine("/Root " + IntToStr(FCatalogNumber) + " 0 R");
  WriteLine("/Info " + IntToStr(FDocumentInfo->FNumber) + " 0 R");
  if (FProtectionEnabled) WriteLine("/Encrypt " + IntToStr(FEncryptNumber) + " 0 R");
  WriteLine("/ID [<" + FFileID + "><" + FFileID + ">]");
  WriteLine(">>");
}

// ---------------------------------------------------------------- end of document

void TPDFDocument::WriteInfo() {
  TPDFDocInfo& info = *FDocumentInfo;
  // Zeroing the number makes StartObject hand out a fresh one for this generation.
  info.FNumber = 0;
  StartObject(info.FNumber);
  const int n = info.FNumber;
  // Each string is encrypted with this object's number, then escaped, so the escaping applies to
  // the bytes actually written.
  auto value = [&](const std::string& v) { return EscapeString(EncryptString(v, n)); };
  WriteLine("/Creator (" + value(info.FCreator) + ")");
  WriteLine("/CreationDate (" + value("D:" + FormatCompactDateTime(info.FCreationDate)) + ")");
  WriteLine("/Producer (" + value(info.FProducer) + ")");
  WriteLine("/Author (" + value(info.FAuthor) + ")");
  WriteLine("/Title (" + value(info.FTitle) + ")");
  WriteLine("/Subject (" + value(info.FSubject) + ")");
  WriteLine("/Keywords (" + value(info.FKeywords) + ")");
  CloseDictionary();
  EndObject();
}

void TPDFDocument::WritePageTree() {
  // Uses the number reserved in BeginDoc; each page is listed by its own object number.
  StartObject(FPagesNumber);
  WriteLine("/Type /Pages");
  WriteLine("/Kids [");
  for (int i = 0; i < FPages->Count(); ++i) WriteLine(IntToStr(FPages->Items(i)->PageObjectNumber()) + " 0 R");
  WriteLine("]");
  WriteLine("/Count " + IntToStr(FPages->Count()));
  CloseDictionary();
  EndObject();
}

void TPDFDocument::WriteCatalog(int namedDests, int embeddedFiles, int& namesNumber) {
  static const char* const kLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight"};
  static const char* const kModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen"};
  // The catalog gets a fresh number here, which WriteTrailer later writes as /Root.
  FCatalogNumber = 0;
  StartObject(FCatalogNumber);
  WriteLine("/Type /Catalog");
  WriteLine(" /Pages " + IntToStr(FPagesNumber) + " 0 R");
  // Layout and mode are looked up by their enum value as an array index.
  WriteLine(std::string("/PageLayout ") + kLayouts[FPageLayout]);
  if (!FViewerPreferences.Empty()) {
    WriteLine("/ViewerPreferences <<");
    if (FViewerPreferences.Contains(vpHideToolBar)) WriteLine("/HideToolbar true");
    if (FViewerPreferences.Contains(vpHideMenuBar)) WriteLine("/HideMenubar true");
    if (FViewerPreferences.Contains(vpHideWindowUI)) WriteLine("/HideWindowUI true");
    if (FViewerPreferences.Contains(vpFitWindow)) WriteLine("/FitWindow true");
    if (FViewerPreferences.Contains(vpCenterWindow)) WriteLine("/CenterWindow true");
    WriteLine(">>");
  }
  WriteLine(std::string("/PageMode ") + kModes[FPageMode]);
  if (FOpenAction != nullptr) WriteLine("/OpenAction " + IntToStr(FOpenAction->ActionObjectNumber()) + " 0 R");
  if (FOutlines->Count() > 0) WriteLine("/Outlines " + IntToStr(FOutlines->RootNumber()) + " 0 R");
  if (!FAcroForm->Empty()) WriteLine("/AcroForm " + IntToStr(FAcroForm->ObjectNumber()) + " 0 R");
  // AES-256 is the developer extension of level 8 to PDF 1.7.
  if (FProtectionEnabled && FProtectionKeyLength == klAES256)
    WriteLine("/Extensions <</ADBE <</BaseVersion /1.7 /ExtensionLevel 8>>>>");
  // The names object's number is reserved here and passed back; a result of 0 tells WriteDocument
  // that no WriteNames call is needed.
  namesNumber = 0;
  if (!FJSFList.empty() || namedDests != 0 || embeddedFiles != 0) {
    namesNumber = GetNextObjectNumber();
    WriteLine("/Names " + IntToStr(namesNumber) + " 0 R");
  }
  CloseDictionary();
  EndObject();
}

// The JavaScript tree's number is reserved while the names dictionary is written, and the function
// numbers are reserved after it; all of them are written here in that order.
void TPDFDocument::WriteNames(int namesNumber, int namedDests, int embeddedFiles) {
  StartObject(namesNumber);
  if (namedDests != 0) WriteLine("/Dests " + IntToStr(namedDests) + " 0 R");
  int js = 0;
  if (!FJSFList.empty()) {
    js = GetNextObjectNumber();
    WriteLine("/JavaScript " + IntToStr(js) + " 0 R");
  }
  if (embeddedFiles != 0) WriteLine("/EmbeddedFiles " + IntToStr(embeddedFiles) + " 0 R");
  CloseDictionary();
  EndObject();
  if (FJSFList.empty()) return;

  for (auto& f : FJSFList) f->ObjectNumber = GetNextObjectNumber();
  StartObject(js);
  WriteLine("/Names [", false);
  for (auto& f : FJSFList)
    WriteLine(" (" + EscapeString(EncryptString(f->Name, js)) + ") " + IntToStr(f->ObjectNumber) + " 0 R", false);
  WriteLine("]");
  CloseDictionary();
  EndObject();
  for (auto& f : FJSFList) {
    StartObject(f->ObjectNumber);
    // Name, parameters and body are joined unescaped; the whole script is encrypted and escaped
    // once.
    std::string script = "function " + f->Name + "(" + f->Params + ")" + "{" + f->Body + "}";
    WriteLine("/S /JavaScript /JS (" + EscapeString(EncryptString(script, f->ObjectNumber)) + ") ");
    CloseDictionary();
    EndObject();
  }
}

int TPDFDocument::WriteNamedDests() {
  if (FNamedDests.empty()) return 0;
  // Sorted by name so that the first and last entries give the /Limits of the tree.
  if (FNamedDests.size() > 1) QuickSortByName(FNamedDests, 0, static_cast<int>(FNamedDests.size()) - 1);
  int tree = GetNextObjectNumber();
  auto name = [&](const std::string& n) { return EscapeString(EncryptString(n, tree)); };
  StartObject(tree);
  WriteLine("/Limits [", false);
  WriteLine(" (" + name(FNamedDests.front().Name) + ") ");
  WriteLine(" (" + name(FNamedDests.back().Name) + ") ");
  WriteLine("]");
  WriteLine("/Names [", false);
  // Each destination's number is reserved as it is listed and written in the loop below.
  for (auto& d : FNamedDests) {
    d.ObjectNumber = GetNextObjectNumber();
    WriteLine(" (" + name(d.Name) + ") " + IntToStr(d.ObjectNumber) + " 0 R", false);
  }
  WriteLine("]");
  CloseDictionary();
  EndObject();
  for (auto& d : FNamedDests) {
    // Page indexes are checked only now, after the tree has been written; the throw makes EndDoc
    // abort the whole file.
    if (d.PageIndex < 0 || d.PageIndex >= FPages->Count()) throw TPDFException("Out of range");
    TPDFPage* page = FPages->Items(d.PageIndex);
    // Halves go to the even neighbour, as the default rounding mode does.
    long y = std::lrint(static_cast<double>(page->ToPointsY(d.Top)));
    StartObject(d.ObjectNumber);
    WriteLine("/D [" + IntToStr(page->PageObjectNumber()) + " 0 R /FitH " + IntToStr(y) + "]");
    CloseDictionary();
    EndObject();
  }
  return tree;
}

int TPDFDocument::WriteEmbeddedFiles() {
  if (FEmbedFiles.empty()) return 0;
  // Sorted by name, like the destinations, before the tree is written.
  if (FEmbedFiles.size() > 1) QuickSortByName(FEmbedFiles, 0, static_cast<int>(FEmbedFiles.size()) - 1);
  int tree = GetNextObjectNumber();
  StartObject(tree);
  WriteLine("/Names [", false);
  for (auto& f : FEmbedFiles) {
    f.ObjectNumber = GetNextObjectNumber();
    WriteLine(" (" + EscapeString(EncryptString(f.Name, tree)) + ") " + IntToStr(f.ObjectNumber) + " 0 R", false);
  }
  WriteLine("]");
  CloseDictionary();
  EndObject();
  for (auto& f : FEmbedFiles) {
    TMemoryStream source;
    // Each file is read whole at write time; a read error aborts the generation.
    source.LoadFromFile(f.FileName);
    TMemoryStream packed;
    {
      TCompressionStream z(zlMax, packed);
      z.Write(source.Memory(), static_cast<std::size_t>(source.Size()));
      z.Finish();
    }
    int stream = GetNextObjectNumber();
    StartObject(stream);
    // The dictionary comes before the data, so the length is computed from the packed size before
    // encrypting; /Params gives the original size.
    WriteLine("/Filter /FlateDecode /Length " + IntToStr(EncryptedLength(packed.Size())));
    WriteLine("/Params <</Size " + IntToStr(source.Size()) + ">>");
    CloseDictionary();
    StartStream();
    EncryptStream(packed, stream);
    packed.SetPosition(0);
    Output().CopyFrom(packed, packed.Size());
    // Ends the line after the data, before the stream is closed.
    WriteLine("");
    EndStream();
    EndObject();
    StartObject(f.ObjectNumber);
    WriteLine("/Type /Filespec /F ", false);
    WriteLine("(" + EscapeString(EncryptString(ExtractFileName(f.FileName), f.ObjectNumber)) + ")");
    WriteLine("/EF <</F " + IntToStr(stream) + " 0 R >>");
    CloseDictionary();
    EndObject();
  }
  return tree;
}

void TPDFDocument::WriteDocument() {
  if (!FGenerating) throw TPDFException(kNotActivated);
  // The current page is closed first; in one-pass mode it is written now, as NewPage does for
  // earlier pages.
  FCurrentPage->CloseCanvas();
  if (FOnePass) FCurrentPage->WritePage();
  WriteInfo();
  // The list may grow while it is walked: follow-up actions join it.
  for (int i = 0; i < FActions->Count(); ++i) {
    TPDFAction* action = FActions->Items(i);
    // Every action is numbered before anything below is written, so objects written later can
    // refer to any action by number.
    if (action->ActionObjectNumber() <= 0) action->SetActionObjectNumber(GetNextObjectNumber());
    // A follow-up from outside joins the list and is reached later in this loop. A cycle such as A
    // to B to A stops, because an action already held returns early.
    if (action->Next() != nullptr) RegisterAction(action->Next());
  }
  for (int i = 0; i < FFormPages->Count(); ++i) FFormPages->Items(i)->CloseCanvas();
  for (int i = 0; i < FFormPages->Count(); ++i) FFormPages->Items(i)->WritePage();
  WritePageTree();
  if (!FOnePass)
    for (int i = 0; i < FPages->Count(); ++i) FPages->Items(i)->WritePage();
  // Written only now, when the list includes every follow-up.
  for (int i = 0; i < FActions->Count(); ++i) FActions->Items(i)->WriteObject();
  if (FOutlines->Count() > 0) FOutlines->Save(*this);
  for (auto& field : FFields) field->Save(*this);
  if (!FAcroForm->Empty()) FAcroForm->Save(*this);
  int dests = WriteNamedDests();
  int files = WriteEmbeddedFiles();
  int names = 0;
  WriteCatalog(dests, files, names);
  if (names != 0) WriteNames(names, dests, files);
  if (FProtectionEnabled) WriteEncryptDict();
  for (int i = 0; i < FFonts->Count(); ++i) FFonts->Items(i)->WriteFont(*this);
  if (!FOnePass)
    for (int i = 0; i < FImages->Count(); ++i) FImages->Items(i)->WriteImage(*this);
  // The table comes after every object, so all offsets are known.
  WriteXref();
  WriteTrailer();
  WriteLine("startxref");
  WriteLine(IntToStr(FXrefOffset));
  WriteLine("%%EOF");
}

} // namespace velmora
