// Rich-text document model: the style collections shared by all documents of one control (text,
// paragraph and list styles, style templates) and the style component that owns them.
//
// Rules this component defines (the stored formats leave them open):
//
// * Style equality for merging (IsEqual): two styles are equal when every stored property is
//   equal, StyleName, Standard and the references to other styles (BaseStyleNo, NextStyleNo,
//   NextParaNo, DefStyleNo) excepted; a caller that merges passes the references through its
//   mappings and compares them itself. Template references (StyleTemplateId,
//   ParaStyleTemplateId) take part in the comparison. Unknown stored properties must match byte
//   for byte.
// * Style similarity for mapping (SimilarityValue): a score, higher is closer. Text: same font
//   name 20 (case-insensitive), size difference -2 per half point (floor -20), each equal style
//   bit (bold, italic, underline, strike-out) 5, equal colour 10, equal background 5, equal
//   script 5, equal Jump 15, equal template 10. Paragraph: equal alignment 10, each equal indent
//   or spacing 5 (compared in the style's units, within 1), equal line spacing and type 5, equal
//   border style 3, equal template 10. Lists: equal level count 10, per level equal list type 5
//   and equal format string 5.
// * Unique names (TRVStyleTemplateCollection::MakeNameUnique): a name in use gets " (2)", " (3)"
//   and so on appended, the first free one wins; new templates take DefStyleName ("Style %d")
//   filled with the name counter plus one, counted on until the name is free.
// * Template difference (UpdateModifiedTextStyleProperties / ...Para...): ModifiedProps of a
//   style holds exactly the template-controlled properties whose value differs from the value
//   that applying its templates would give. Applying templates (ApplyStyleTemplate): every
//   template-controlled property not in ModifiedProps takes the template value; the template value
//   of a property is that of the nearest template in the parent chain whose valid set holds it,
//   else the default value of a new style. Template-controlled are all members of
//   TRVFontInfoProperty / TRVParaInfoProperty except Jump, JumpCursor, NextStyleNo, BaseStyleNo,
//   Unicode, NextParaNo, DefStyleNo and the Custom members. For a text style the paragraph
//   template is applied first, then the text template.
// * The standard templates (AddStandardStyleTemplates): the 44 names in a fixed order, with the
//   values listed at that function.
#pragma once

#include <memory>
#include <optional>
#include <vector>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "platform/container/Exception.h"
#include "richtext/RVTypes.h"
#include "richtext/RVGraphic.h"

namespace fxn {

class TRVStyle;
class TRVStyleTemplateCollection;

// Stored properties a reader did not know: (property name, encoded value bytes) kept verbatim so
// that they are written back unchanged.
using TRVUnknownProps = QList<QPair<QByteArray, QByteArray>>;

// Converts one length between style units (rounding half to even).
int RVConvertLength(int value, TRVStyleUnits from, TRVStyleUnits to, int pixelsPerInch = 96);

// Base of every style item.
class TCustomRVInfo {
public:
    virtual ~TCustomRVInfo() = default;
    int BaseStyleNo = -1;
    bool Standard = true;
    QString StyleName;
    TRVUnknownProps UnknownProps;
};

class TCustomFontOrParaRVInfo : public TCustomRVInfo {
public:
    int StyleTemplateId = -1;
};

// Text style properties (the part shared with style templates).
class TCustomRVFontInfo : public TCustomFontOrParaRVInfo {
public:
    TColor Color = clWindowText;
    TColor BackColor = clNone;
    TColor HoverBackColor = clNone;
    TColor HoverColor = clNone;
    TColor UnderlineColor = clNone;
    TColor HoverUnderlineColor = clNone;
    int SizeDouble = 20;  // font size in half points
    int Charset = 1;
    QString FontName = QStringLiteral("Arial");
    TFontStyles Style;
    int VShift = 0;
    TRVHoverEffects HoverEffects;
    TRVFontStylesEx StyleEx;
    int JumpCursor = 101;
    int CharScale = 100;
    int CharSpacing = 0;
    TRVBiDiMode BiDiMode = rvbdUnspecified;
    TRVSubSuperScriptType SubSuperScriptType = rvsssNormal;
    TRVProtectOptions Protection;
    TRVTextOptions Options;
    TRVUnderlineType UnderlineType = rvutNormal;
    int ParaStyleTemplateId = -1;
    int EmptyWidth = 0;

    int Size() const { return SizeDouble / 2; }
    void SetSize(int points) { SizeDouble = points * 2; }

    // Copies the given properties from src.
    void AssignProps(const TCustomRVFontInfo& src, TRVFontInfoProperties props);
    // The properties (of the given ones) whose values differ.
    TRVFontInfoProperties DiffProps(const TCustomRVFontInfo& other,
                                    TRVFontInfoProperties props) const;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi = 96);
};

// A text style of the collection.
class TFontInfo : public TCustomRVFontInfo {
public:
    TFontInfo() { StyleName = QStringLiteral("Font Style"); }
    int NextStyleNo = -1;
    bool Unicode = true;
    bool Jump = false;
    TRVFontInfoProperties ModifiedProps;

    bool IsEqual(const TFontInfo& other) const;
    int SimilarityValue(const TFontInfo& other) const;
};

class TRVBooleanRect {
public:
    bool Left = true, Top = true, Right = true, Bottom = true;
    bool operator==(const TRVBooleanRect&) const = default;
};
class TRVRect {
public:
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRVRect&) const = default;
};

class TRVBorder {
public:
    TColor Color = clWindowText;
    int Width = 1;
    int InternalWidth = 1;
    TRVBorderStyle Style = rvbNone;
    TRVBooleanRect VisibleBorders;
    TRVRect BorderOffsets;
    bool operator==(const TRVBorder&) const = default;
    // The width the border takes by its style: single W, double 2W + I, triple 3W + 2I, the
    // two thick styles 3W + I (W width, I internal width); 0 without a style.
    int TotalWidth() const;
};

class TRVBackgroundRect {
public:
    TColor Color = clNone;
    int Opacity = 100000;
    TRVRect BorderOffsets;
    bool operator==(const TRVBackgroundRect&) const = default;
};

class TRVTabInfo {
public:
    TRVTabAlign Align = rvtaLeft;
    int Position = 0;
    QString Leader;
    bool operator==(const TRVTabInfo&) const = default;
};

// Paragraph style properties (the part shared with style templates).
class TCustomRVParaInfo : public TCustomFontOrParaRVInfo {
public:
    int FirstIndent = 0, LeftIndent = 0, RightIndent = 0, SpaceBefore = 0, SpaceAfter = 0;
    TRVAlignment Alignment = rvaLeft;
    TRVLastLineAlignment LastLineAlignment = rvllaDefault;
    TRVBorder Border;
    TRVBackgroundRect Background;
    int LineSpacing = 100;
    TRVLineSpacingType LineSpacingType = rvlsPercent;
    TRVParaOptions Options;
    TRVBiDiMode BiDiMode = rvbdUnspecified;
    int OutlineLevel = 0;
    std::vector<TRVTabInfo> Tabs;

    void AssignProps(const TCustomRVParaInfo& src, TRVParaInfoProperties props);
    TRVParaInfoProperties DiffProps(const TCustomRVParaInfo& other,
                                    TRVParaInfoProperties props) const;
    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi = 96);
};

class TParaInfo : public TCustomRVParaInfo {
public:
    TParaInfo() { StyleName = QStringLiteral("Paragraph Style"); }
    int NextParaNo = -1;
    int DefStyleNo = -1;
    TRVParaInfoProperties ModifiedProps;

    bool IsEqual(const TParaInfo& other) const;
    int SimilarityValue(const TParaInfo& other) const;
};

class TRVMarkerFont {
public:
    QString Name = QStringLiteral("Arial");
    int Size = 8;
    TFontStyles Style;
    TColor Color = clWindowText;
    int Charset = 1;
    bool operator==(const TRVMarkerFont&) const = default;
};

class TRVListLevel {
public:
    TRVListType ListType = rvlstBullet;
    int StartFrom = 1;
    int ImageListTag = 0;  // the image list is kept by its tag
    int ImageIndex = 0;
    QString FormatString = QString(QChar(0x00B7));
    QString FormatStringW;
    int LeftIndent = 0, FirstIndent = 10, MarkerIndent = 0;
    TRVMarkerAlignment MarkerAlignment = rvmaLeft;
    TRVGraphic Picture;
    std::optional<TRVMarkerFont> Font;
    TRVListLevelOptions Options{rvloContinuous, rvloLevelReset};
    int ImageWidth = 0, ImageHeight = 0;
    TRVUnknownProps UnknownProps;

    // A level with a counter (numbered types), as opposed to bullets and pictures.
    bool HasNumbering() const;
    // The marker's format text: FormatStringW when set, else FormatString.
    QString MarkerFormat() const { return FormatStringW.isEmpty() ? FormatString : FormatStringW; }
    bool IsEqual(const TRVListLevel& other) const;
};

class TRVListInfo : public TCustomRVInfo {
public:
    TRVListInfo() { StyleName = QStringLiteral("List Style"); }
    std::vector<TRVListLevel> Levels;
    bool OneLevelPreview = false;
    int ListID = 0;

    bool HasNumbering() const;
    bool IsEqual(const TRVListInfo& other) const;
    int SimilarityValue(const TRVListInfo& other) const;
};

// A named, inheritable set of text and paragraph properties.
class TRVStyleTemplate {
public:
    int Id = -1;
    QString Name;
    int ParentId = -1;
    int NextId = -1;
    TRVStyleTemplateKind Kind = rvstkParaText;
    bool QuickAccess = true;
    TRVFontInfoProperties ValidTextProperties;
    TRVParaInfoProperties ValidParaProperties;
    TCustomRVFontInfo TextStyle;
    TCustomRVParaInfo ParaStyle;
    TRVUnknownProps UnknownProps;

    // Sets the name and adjusts the kind as the name requires ("Normal" paragraph, "heading 1"
    // to "heading 9" paragraph-and-text, "Hyperlink" text, "caption" text becomes paragraph).
    void SetName(const QString& name);
};

// Errors of the style model (template parents).
FXN_DECLARE_EXCEPTION(ERVStyleTemplateError, Exception);

// The templates of one style component; ids are unique within it.
class TRVStyleTemplateCollection {
public:
    QString DefStyleName = QStringLiteral("Style %d");

    int Count() const { return int(items_.size()); }
    // Mutable access counts as a change (see Stamp).
    TRVStyleTemplate& operator[](int i) {
        touch();
        return *items_[size_t(i)];
    }
    const TRVStyleTemplate& operator[](int i) const { return *items_[size_t(i)]; }
    // Adds a template with a fresh id and a generated unique name.
    TRVStyleTemplate& Add();
    // Adds a copy of t keeping its id when free, else with a fresh id.
    TRVStyleTemplate& AddCopy(const TRVStyleTemplate& t);
    void Delete(int index);
    void Clear();
    void ResetNameCounter() { nameCounter_ = 0; }

    int IndexOfId(int id) const;
    int IndexOfName(const QString& name) const;  // exact, case included
    const TRVStyleTemplate* FindById(int id) const;
    TRVStyleTemplate* FindById(int id);
    const TRVStyleTemplate* FindByName(const QString& name) const;
    // The template named "Normal", or none.
    const TRVStyleTemplate* NormalStyleTemplate() const { return FindByName("Normal"); }

    // Sets the parent of the template, checking kind and circularity; throws
    // ERVStyleTemplateError with "Wrong kind of StyleTemplate parent" or "Circular references in
    // StyleTemplates are not allowed".
    void SetParent(TRVStyleTemplate& t, int parentId);
    // Drops parent and next references that name no template of the collection (or that break
    // the kind or circularity rules) after a load.
    void UpdateReferences();
    QString MakeNameUnique(const QString& name) const;

    // The effective values of a template through its parent chain, and the set of properties
    // any template of the chain defines.
    void GetEffectiveText(const TRVStyleTemplate& t, TCustomRVFontInfo& out,
                          TRVFontInfoProperties& defined) const;
    void GetEffectivePara(const TRVStyleTemplate& t, TCustomRVParaInfo& out,
                          TRVParaInfoProperties& defined) const;

    // Applies templates to styles (see the header comment) and computes their ModifiedProps.
    void ApplyToParaStyle(TParaInfo& style, const TRVStyleTemplate* t) const;
    void ApplyToTextStyle(TFontInfo& style, const TRVStyleTemplate* paraTemplate,
                          const TRVStyleTemplate* textTemplate) const;
    void UpdateModifiedParaStyleProperties(TParaInfo& style, const TRVStyleTemplate* t) const;
    void UpdateModifiedTextStyleProperties(TFontInfo& style, const TRVStyleTemplate* paraTemplate,
                                           const TRVStyleTemplate* textTemplate) const;

    // Adds the 44 standard templates (see the .cpp for their properties).
    void AddStandardStyleTemplates();

    void ConvertToDifferentUnits(TRVStyleUnits from, TRVStyleUnits to, int ppi = 96);

    TRVStyleTemplateCollection() = default;
    TRVStyleTemplateCollection(const TRVStyleTemplateCollection& o);
    TRVStyleTemplateCollection& operator=(const TRVStyleTemplateCollection& o);

    // A number taken afresh, from one counter of the process, by every member that can change
    // the collection or hands out a template to change (the non-const ones): an equal stamp
    // means the same collection in the same state, so results worked out from its templates
    // can be kept under it.
    quint64 Stamp() const { return stamp_; }

private:
    static quint64 NewStamp();
    void touch() { stamp_ = NewStamp(); }
    int NextFreeId() const;
    std::vector<std::unique_ptr<TRVStyleTemplate>> items_;
    int nameCounter_ = 0;
    quint64 stamp_ = NewStamp();
};

// Template-controlled property sets (see the header comment).
TRVFontInfoProperties TemplateTextProperties();
TRVParaInfoProperties TemplateParaProperties();

// The style component: styles, templates and the settings of one control.
class TRVStyle {
public:
    TRVStyle();  // 6 text styles, 2 paragraph styles, no lists, no templates

    QString Name = QStringLiteral("RVStyle1");  // component name written before style blocks

    std::vector<TFontInfo> TextStyles;
    std::vector<TParaInfo> ParaStyles;
    std::vector<TRVListInfo> ListStyles;
    TRVStyleTemplateCollection StyleTemplates;

    TRVStyleUnits Units = rvstuPixels;
    int UnitsPixelsPerInch = 96;
    int DefCodePage = 0;
    int DefTabWidth = 48;
    int SpacesInTab = 0;
    int DefUnicodeStyle = -1;
    TRVSeqType FootnoteNumbering = rvseqDecimal;
    TRVSeqType EndnoteNumbering = rvseqLowerRoman;
    TRVSeqType SidenoteNumbering = rvseqLowerAlpha;
    bool FootnotePageReset = true;
    TRVGraphic InvalidPicture;
    TRVStyle* MainRVStyle = nullptr;

    // Component colours and behaviour, kept for the whole-component INI form.
    TColor Color = clWindow, HoverColor = clNone, CurItemColor = clNone, SelColor = clHighlight,
           SelTextColor = clHighlightText, ISelColor = clHighlight, ISelTextColor = clHighlightText,
           CheckpointColor = 32768, CheckpointEvColor = 65280, PageBreakColor = clBtnShadow,
           SoftPageBreakColor = clBtnFace, LiveSpellingColor = 255, FloatLineColor = 12427914,
           SpecCharColor = clNone, FieldHighlightColor = clBtnFace, DisabledFontColor = clNone;
    int SelOpacity = 100000, JumpCursor = 101, LineSelectCursor = 106, SelectionMode = 1,
        SelectionStyle = 0, FieldHighlightType = 1, LineWrapMode = 2, SelectionHandles = 0;
    bool UseSound = true;

    // The templates in effect: those of MainRVStyle when set.
    TRVStyleTemplateCollection& Templates() {
        return MainRVStyle ? MainRVStyle->StyleTemplates : StyleTemplates;
    }
    const TRVStyleTemplateCollection& Templates() const {
        return MainRVStyle ? MainRVStyle->StyleTemplates : StyleTemplates;
    }

    int FindTextStyleByName(const QString& name) const;  // -1 when none
    // The index of the text style equal to the font (IsEqual), added when there is none.
    int FindOrAddTextStyle(const TFontInfo& font);
    int FindParaStyleByName(const QString& name) const;
    int FindListStyleByName(const QString& name) const;
    // A list id not used by any list style.
    int NewListId() const;

    // Converts every length of the styles and templates and sets Units.
    void ConvertToDifferentUnits(TRVStyleUnits to);
    int ToTwips(int length) const {
        return RVConvertLength(length, Units, rvstuTwips, UnitsPixelsPerInch);
    }

    // The text style that a text item in a paragraph of paraNo should use when templates are in
    // use: when the text style's ParaStyleTemplateId differs from the paragraph's template, the
    // first text style equal in every other property whose ParaStyleTemplateId matches;
    // otherwise textNo itself.
    int GetStyleFromStyleTemplate(int textNo, int paraNo) const;
};

}  // namespace fxn
