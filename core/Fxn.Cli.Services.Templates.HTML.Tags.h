// The tag templates of one HTML template: snippets that decide how movie library items are
// written into generated pages, loaded from and saved to the template's "tags" subfolder.
#pragma once

#include <QString>
#include <vector>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnServiceFiles;

// Built-in snippets used when a template supplies none.
extern const char* const kFxnHtmlTagIframeSnippet;
extern const char* const kFxnHtmlTagVideoSnippet;

class IFxnCliServiceTemplateHtmlTagList : public virtual IFxnCliService {
public:
    virtual void AddItem(const TFxnCliServiceTemplateHtmlTag& anItem) = 0;
    virtual void Clear() = 0;
    virtual int Count() = 0;
    // Raises on an index out of range.
    virtual void DeleteItem(int Index) = 0;
    virtual std::vector<TFxnCliServiceTemplateHtmlTag>& GetItems() = 0;
    // The snippet for the kind and extension: an item listing the extension, else the last item
    // of the kind without extensions, else the built-in snippet.
    virtual QString GetTagContentFor(TFxnCliServiceTemplateHtmlTagKind aTagKind,
                                     const QString& anExtension) = 0;
    virtual void InsertItem(int Index, const TFxnCliServiceTemplateHtmlTag& anItem) = 0;
    virtual void LoadFromFolder(const QString& aFolder) = 0;
    // Replaces the files of the tags folder with the list; an empty list changes nothing.
    virtual void SaveToFolder(const QString& aFolder) = 0;
};

// Snippet files are text in the system code page, UTF-8 here, without byte-order mark.
class TFxnCliServiceTemplateHtmlTagList : public TFxnCliService,
                                          public IFxnCliServiceTemplateHtmlTagList {
public:
    FXN_CLASS_NAME(TFxnCliServiceTemplateHtmlTagList)
    void inject(container::Container& c);

    void AddItem(const TFxnCliServiceTemplateHtmlTag& anItem) override { FList.push_back(anItem); }
    void Clear() override { FList.clear(); }
    int Count() override { return static_cast<int>(FList.size()); }
    void DeleteItem(int Index) override;
    std::vector<TFxnCliServiceTemplateHtmlTag>& GetItems() override { return FList; }
    QString GetTagContentFor(TFxnCliServiceTemplateHtmlTagKind aTagKind,
                             const QString& anExtension) override;
    void InsertItem(int Index, const TFxnCliServiceTemplateHtmlTag& anItem) override;
    void LoadFromFolder(const QString& aFolder) override;
    void SaveToFolder(const QString& aFolder) override;

private:
    IFxnServiceFiles* FSvcFiles = nullptr;
    std::vector<TFxnCliServiceTemplateHtmlTag> FList;
};

namespace services_templates_html_tags {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
