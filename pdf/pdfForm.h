#pragma once
// The interactive form: its controls (widget annotations on the pages), the
// radio-button groups of the document's field list, and the form dictionary.
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdfAnnotations.h"

namespace velmora {

class TPDFDocument;
class TPDFFont;
class TPDFRadioGroup;

// Anything in the document's field list: writes itself at the end.
class TPDFFormObject {
public:
  virtual ~TPDFFormObject() = default;
  virtual void Save(TPDFDocument& document) = 0;
};

// A form control: a widget annotation that a reader shows and lets the user
// switch. Its page owns it; the form and radio groups only refer to it.
class TPDFFormControl : public TPDFCustomAnnotation {
public:
  int ObjectNumber() const { return FAnnotNumber; }
  bool Checked() const { return FChecked; }
  virtual void SetChecked(bool value) { FChecked = value; }
  // The name of the "on" state (/V, /AS); never empty and never "Off".
  const std::string& ExportValue() const { return FExportValue; }
  void SetExportValue(const std::string& value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  // Listed in the form's calculation order (/CO).
  bool Calculate() const { return FCalculate; }
  void SetCalculate(bool value) { FCalculate = value; }

protected:
  TPDFFormControl(TPDFPage* page, const std::string& exportValue);
  // The widget entries shared by all controls, and the two appearance
  // streams ("on" and /Off) that make the control clickable in a reader.
  void WriteWidget(TPDFDocument& document, const std::string& fieldEntries);
  // Drawing of the "on" state inside a box of w x h points.
  virtual std::string OnAppearance(int w, int h) const = 0;
  virtual std::string OffAppearance(int w, int h) const = 0;

  bool FChecked = false;
  std::string FExportValue;
  bool FReadOnly = false, FRequired = false, FCalculate = false;
};

// One button of a radio group: a kid widget of the group's field.
class TPDFRadioButton : public TPDFFormControl {
public:
  TPDFRadioGroup* Group() const { return FGroup; }
  // Checking a button clears the others of its group, as a reader would.
  void SetChecked(bool value) override;
  void WriteObject(TPDFDocument& document) override;

private:
  friend class TPDFRadioGroup;
  TPDFRadioButton(TPDFPage* page, TPDFRadioGroup* group, const std::string& exportValue);
  std::string OnAppearance(int w, int h) const override;
  std::string OffAppearance(int w, int h) const override;
  TPDFRadioGroup* FGroup;
};

// A check box: a field of its own, listed in the form's controls.
class TPDFCheckBox : public TPDFFormControl {
public:
  const std::string& Name() const { return FName; }
  void WriteObject(TPDFDocument& document) override;

private:
  friend class TPDFAcroForm;
  TPDFCheckBox(TPDFPage* page, const std::string& name);
  std::string OnAppearance(int w, int h) const override;
  std::string OffAppearance(int w, int h) const override;
  std::string FName;
};

// Non-owning list of controls.
class TPDFControls {
public:
  void Add(TPDFFormControl* control) { FItems.push_back(control); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFFormControl* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }

private:
  std::vector<TPDFFormControl*> FItems;
};

// A set of radio buttons of which at most one is on; owned by the document's
// field list. Its number is reserved when it is made, because its buttons
// name it as their /Parent before the group itself is written.
class TPDFRadioGroup : public TPDFFormObject {
public:
  TPDFRadioGroup(TPDFDocument* document, const std::string& name);
  const std::string& Name() const { return FName; }
  int ObjectNumber() const { return FNumber; }
  TPDFControls& Buttons() { return FButtons; }
  // A new button on a page rectangle (user units) whose "on" state is named
  // exportValue; the page owns it.
  TPDFRadioButton* AddButton(TPDFPage* page, int left, int top, int right, int bottom,
                             const std::string& exportValue, bool checked = false);
  // The /Ff value written for the group.
  int FieldFlags() const;
  void Save(TPDFDocument& document) override;

private:
  TPDFControls FButtons;
  TPDFDocument* FDocument;
  int FNumber = 0;
  std::string FName;
};

class TPDFAcroForm {
public:
  explicit TPDFAcroForm(TPDFDocument* document) : FDocument(document) {}
  // A new radio group in the document's field list. Raises "Generation PDF
  // file not activated" outside generation (the list is emptied at BeginDoc).
  TPDFRadioGroup* AddRadioGroup(const std::string& name);
  // A new check box on a page rectangle (user units), listed in Controls().
  TPDFCheckBox* AddCheckBox(TPDFPage* page, int left, int top, int right, int bottom, const std::string& name,
                            bool checked = false);

  TPDFControls& Controls() { return FControls; }
  // Fonts named in the form's default resources (not owned).
  std::vector<TPDFFont*>& Fonts() { return FFonts; }
  const std::vector<TPDFRadioGroup*>& RadioGroups() const { return FRadioGroups; }
  void AddRadioGroupToForm(TPDFRadioGroup* group) { FRadioGroups.push_back(group); }

  bool Empty() const { return FControls.Count() == 0 && FRadioGroups.empty(); }
  void Clear();
  int ObjectNumber() const { return FObjectNumber; }
  // Writes the default resources and the form dictionary.
  void Save(TPDFDocument& document);

private:
  TPDFDocument* FDocument;
  TPDFControls FControls;
  std::vector<TPDFFont*> FFonts;
  std::vector<TPDFRadioGroup*> FRadioGroups;
  int FObjectNumber = 0;
};

} // namespace velmora
