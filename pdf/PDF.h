#pragma once
// The PDF document: properties, life cycle (BeginDoc, NewPage, EndDoc, Abort),
// the sequential object writer and the end-of-document writer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/fonts/pdfResources.h"
#include "pdf/page/pdfImages.h"
#include "pdf/page/pdfPage.h"
#include "pdf/pdfActions.h"
#include "pdf/pdfForm.h"
#include "pdf/pdfOutlines.h"
#include "pdf/pdfTypes.h"
#include "platform/Clock.h"
#include "platform/DeviceContext.h"
#include "platform/Stream.h"

namespace velmora {

// Bytes from the system's secure random source (never the clock).
std::string SecureRandomBytes(std::size_t count);

class TPDFOutput;

class TPDFDocInfo {
public:
  TPDFDocInfo();
  const std::string& Author() const { return FAuthor; }
  void SetAuthor(const std::string& v) { FAuthor = v; }
  const std::string& Creator() const { return FCreator; }
  void SetCreator(const std::string& v) { FCreator = v; }
  const std::string& Keywords() const { return FKeywords; }
  void SetKeywords(const std::string& v) { FKeywords = v; }
  const std::string& Subject() const { return FSubject; }
  void SetSubject(const std::string& v) { FSubject = v; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }
  TDateTime CreationDate() const { return FCreationDate; }
  void SetCreationDate(TDateTime v) { FCreationDate = v; }
  const std::string& Producer() const { return FProducer; }
  // Copies everything but the producer.
  void Assign(const TPDFDocInfo& source);

private:
  friend class TPDFDocument;
  std::string FAuthor, FCreator, FKeywords, FSubject, FTitle, FProducer;
  TDateTime FCreationDate;
  int FNumber = 0;
};

struct TNamedDestRecord {
  std::string Name;
  int PageIndex = 0;
  int Top = 0;
  int ObjectNumber = 0;
};
using TNamedDestRecordArray = std::vector<TNamedDestRecord>;

struct TEmbedFileRecord {
  std::string Name;
  std::string FileName;
  int ObjectNumber = 0;
};
using TEmbedFileRecordArray = std::vector<TEmbedFileRecord>;

struct TPDFJSFunction {
  std::string Name, Params, Body;
  int ObjectNumber = 0;
};
using TPDFJSFList = std::vector<std::unique_ptr<TPDFJSFunction>>;

class TPDFDocument {
public:
  TPDFDocument();
  // Destroying a document while it generates removes its unfinished file.
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // ---- life cycle
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Generating() const { return FGenerating; }
  TPDFPage* CurrentPage() const { return FCurrentPage; }

  // ---- properties
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value);
  bool AutoLaunch() const { return FAutoLaunch; }
  void SetAutoLaunch(bool value) { FAutoLaunch = value; }
  TCompressionType Compression() const { return FCompression; }
  void SetCompression(TCompressionType value) { FCompression = value; }
  TPDFDocInfo& DocumentInfo() { return *FDocumentInfo; }
  void SetDocumentInfo(const TPDFDocInfo& value) { FDocumentInfo->Assign(value); }
  TPageLayout PageLayout() const { return FPageLayout; }
  void SetPageLayout(TPageLayout value) { FPageLayout = value; }
  TPageMode PageMode() const { return FPageMode; }
  void SetPageMode(TPageMode value) { FPageMode = value; }
  TViewerPreferences ViewerPreferences() const { return FViewerPreferences; }
  void SetViewerPreferences(TViewerPreferences value) { FViewerPreferences = value; }
  bool ProtectionEnabled() const { return FProtectionEnabled; }
  void SetProtectionEnabled(bool value);
  TPDFCtiptoOptions ProtectionOptions() const { return FProtectionOptions; }
  void SetProtectionOptions(TPDFCtiptoOptions value);
  const std::string& OwnerPassword() const { return FOwnerPassword; }
  void SetOwnerPassword(const std::string& value);
  const std::string& UserPassword() const { return FUserPassword; }
  void SetUserPassword(const std::string& value);
  // The encryption method. A method raises Version to the least that holds it
  // (kl128 1.4, klAES128 1.6, klAES256 1.7); a lower Version brings the method
  // down to the strongest that version holds (v13 kl40, v14 and v15 kl128,
  // v16 klAES128). With klAES256 the passwords are UTF-8 text, prepared with
  // SASLprep at BeginDoc; with the other methods they are single bytes
  // (see PasswordBytes in pdfPassword.h).
  TPDFKeyLength ProtectionKeyLength() const { return FProtectionKeyLength; }
  void SetProtectionKeyLength(TPDFKeyLength value);
  TPDFVersion Version() const { return FVersion; }
  // Refused during generation: the header is written and the keys are made.
  void SetVersion(TPDFVersion value);
  bool OnePass() const { return FOnePass; }
  void SetOnePass(bool value);
  int Resolution() const { return FResolution; }
  // Units per inch of the pages created afterwards; 0 or below raises "Out of range".
  void SetResolution(int value);
  int JPEGQuality() const { return FJPEGQuality; }
  void SetJPEGQuality(int value) { FJPEGQuality = value; }
  bool EMFImageAsJpeg() const { return FEMFImageAsJpeg; }
  void SetEMFImageAsJpeg(bool value) { FEMFImageAsJpeg = value; }
  bool AutoCreateURL() const { return FAutoCreateURL; }
  void SetAutoCreateURL(bool value) { FAutoCreateURL = value; }
  const std::vector<std::string>& NonEmbeddedFont() const { return FNonEmbeddedFont; }
  void SetNonEmbeddedFont(const std::vector<std::string>& value) { FNonEmbeddedFont = value; }
  bool EmulateStandardFont() const { return FEmulateStandardFont; }
  void SetEmulateStandardFont(bool value);
  bool ReDrawEMFFile() const { return FReDrawEMFFile; }
  void SetReDrawEMFFile(bool value) { FReDrawEMFFile = value; }
  void SetReferenceDC(const TDeviceContext* dc);
  const TDeviceContext& ReferenceDC() const { return FReferenceDC; }

  // ---- what the catalog and name trees take (none of it is needed by a plain document)
  // Receives the finished file instead of FileName (not owned; none to write
  // the file). Refused during generation ("Generation PDF file in progress").
  void SetOutputStream(TStream* stream);
  TStream* OutputStream() const { return FOutputStream; }
  // The action to run when the file is opened; registered like any action
  // (so only during generation), owned by Actions().
  void SetOpenAction(TPDFAction* action);
  TPDFAction* OpenAction() const { return FOpenAction; }
  // Document-level script; written as "function Name(Params){Body}".
  void AddJSFunction(const std::string& name, const std::string& params, const std::string& body);
  // A named destination at a vertical position (user units) of a page.
  void AddNamedDestination(const std::string& name, int pageIndex, int top);
  // A file on disk embedded under a name; its bytes are read at EndDoc.
  void AddEmbeddedFile(const std::string& name, const std::string& fileName);

  // ---- images (raise "Generation PDF file not activated" outside generation)
  int AddImageFromFile(const std::string& fileName, ImageCompression compression, int maskIndex = -1,
                       bool isMask = false, int transparentColor = -1);
  int AddImageFromGraphic(TGraphic& graphic, ImageCompression compression, int maskIndex = -1, bool isMask = false,
                          int transparentColor = -1);

  // ---- lists owned by the document
  TPDFPages& Pages() { return *FPages; }
  TPDFPages& FormPages() { return *FFormPages; }
  TPDFImages& Images() { return *FImages; }
  TPDFFonts& Fonts() { return *FFonts; }
  TPDFActions& Actions() { return *FActions; }
  TPDFOutlines& Outlines() { return *FOutlines; }
  TPDFAcroForm& AcroForm() { return *FAcroForm; }
  std::vector<std::unique_ptr<TPDFFormObject>>& Fields() { return FFields; }
  TPDFJSFList& JSFunctions() { return FJSFList; }
  TNamedDestRecordArray& NamedDestinations() { return FNamedDests; }
  TEmbedFileRecordArray& EmbeddedFiles() { return FEmbedFiles; }

  // ---- object writer
  // Every write goes to the output of the running generation. Outside
  // generation they raise "Generation PDF file not activated"; once a write
  // has failed the output refuses every further write, and NewPage or EndDoc
  // abort the document.
  void WriteLine(const std::string& text, bool appendLineEnd = true);
  int GetNextObjectNumber();
  void StartObject(int& number);
  void CloseDictionary() { WriteLine(">>"); }
  void StartStream() { WriteLine("stream"); }
  void EndStream() { WriteLine("endstream"); }
  void EndObject() { WriteLine("endobj"); }
  TStream& Output();
  int ObjectCount() const { return FObjectCount; }
  int PagesNumber() const { return FPagesNumber; }
  const std::string& FileID() const { return FFileID; }

  // ---- encryption hooks (unchanged data when protection is off)
  std::string EncryptString(const std::string& text, int objectNumber) const;
  std::string EncryptHexString(const std::string& hex, int objectNumber) const;
  // RC4 keeps the length; AES puts a fresh 16-byte IV in front and pads to
  // whole blocks, so a stream grows and its position returns to 0.
  void EncryptStream(TMemoryStream& stream, int objectNumber) const;
  // The length that size bytes of stream data have once encrypted: what a
  // stream's /Length must say when the dictionary precedes the encryption.
  int64_t EncryptedLength(int64_t size) const;
  int Permissions() const { return FPermissions; }

  // Action registration during generation; raises "Generation PDF file not
  // activated" otherwise. An action already in Actions() stays as it is; one
  // that a registered action holds as its follow-up joins the list. Any other
  // action must be handed over with the unique_ptr form.
  void RegisterAction(TPDFAction* action);
  // Takes an action into Actions() and numbers it; returns it. When this
  // raises, the caller keeps the action.
  template <typename T>
  T* RegisterAction(std::unique_ptr<T>&& action) {
    T* raw = action.get();
    std::unique_ptr<TPDFAction> base(std::move(action));
    try {
      AdoptAction(base);
    } catch (...) {
      action.reset(static_cast<T*>(base.release()));
      throw;
    }
    return raw;
  }
  // A registered action that opens a web address ("URL cannot be empty").
  TPDFURLAction* AddURLAction(const std::string& url);

private:
  void ResetDocument();
  void MakeFileID();
  void WriteHeader();
  void WriteDocument();
  void WriteInfo();
  void WritePageTree();
  void WriteCatalog(int namedDests, int embeddedFiles, int& namesNumber);
  void WriteNames(int namesNumber, int namedDests, int embeddedFiles);
  int WriteNamedDests();
  int WriteEmbeddedFiles();
  void WriteXref();
  void WriteTrailer();
  void CloseOutput();
  void DiscardOutput();
  void CreateFirstOrNextPage();
  // Inside a catch block: gives the document up and raises the error again.
  [[noreturn]] void AbortAndRethrow();
  void AdoptAction(std::unique_ptr<TPDFAction>& action);
  // Encryption values (see pdfEncrypt.cpp).
  void ComputePermissions();
  void CalcOwnerValue();
  void CalcEncryptionKey();
  void CalcAES256Values();
  std::string CalcUserValue() const;
  bool UsesAES() const { return FProtectionEnabled && FProtectionKeyLength >= klAES128; }
  void WriteEncryptDict();

  // properties
  std::string FFileName;
  bool FAutoLaunch = false;
  TCompressionType FCompression = ctNone;
  std::unique_ptr<TPDFDocInfo> FDocumentInfo;
  TPageLayout FPageLayout = plSinglePage;
  TPageMode FPageMode = pmUseNone;
  TViewerPreferences FViewerPreferences;
  bool FProtectionEnabled = false;
  TPDFCtiptoOptions FProtectionOptions;
  std::string FOwnerPassword, FUserPassword;
  TPDFKeyLength FProtectionKeyLength = kl40;
  TPDFVersion FVersion = v13;
  bool FOnePass = false;
  int FResolution = 72;
  int FJPEGQuality = 80;
  bool FEMFImageAsJpeg = false;
  bool FAutoCreateURL = true;
  std::vector<std::string> FNonEmbeddedFont;
  bool FEmulateStandardFont = false;
  bool FReDrawEMFFile = true;

  // state
  bool FGenerating = false;
  TPDFPage* FCurrentPage = nullptr;
  std::unique_ptr<TPDFPages> FPages, FFormPages;
  std::unique_ptr<TPDFImages> FImages;
  std::unique_ptr<TPDFFonts> FFonts;
  std::unique_ptr<TPDFActions> FActions;
  std::unique_ptr<TPDFOutlines> FOutlines;
  std::unique_ptr<TPDFAcroForm> FAcroForm;
  std::vector<std::unique_ptr<TPDFFormObject>> FFields;
  TPDFJSFList FJSFList;
  TNamedDestRecordArray FNamedDests;
  TEmbedFileRecordArray FEmbedFiles;
  TPDFAction* FOpenAction = nullptr;
  TStream* FOutputStream = nullptr;
  TDeviceContext FReferenceDC;

  // object writer
  std::unique_ptr<TPDFOutput> FOutput;
  std::string FTempFileName; // the file being written; renamed to FTargetFileName at the end
  std::string FTargetFileName; // FFileName with symbolic links followed
  int FObjectCount = 0;
  std::vector<int64_t> FObjectOffsets;
  int FPagesNumber = 0;
  int FCatalogNumber = 0;
  int FEncryptNumber = 0;
  int64_t FXrefOffset = 0;
  std::string FFileID;

  // encryption
  int32_t FPermissions = 0;
  std::string FOwnerValue;
  // 16 bytes for the RC4 methods and AES-128 (5 used by kl40), 32 for AES-256.
  uint8_t FEncryptionKey[32] = {};
  // AES-256 only: /U, /UE, /OE and /Perms, made with fresh salts at BeginDoc.
  std::string FUserValue, FUserKeyValue, FOwnerKeyValue, FPermsValue;
};

} // namespace velmora
