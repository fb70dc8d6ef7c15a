// The fields of the 20 project tables, in column order: the one list from which the served
// schema and the typed table interfaces are both made, so the two can never drift apart.
#pragma once

// Each table's list calls X(field, type, size, flags, default, label) once per field:
//   type     WideString (size = maximum length), WideMemo, Integer (32-bit), ShortInt (8-bit),
//            DateTime, Blob;
//   flags    Key (part of the primary key, hence required) or None;
//   default  the served default as text, "" for none;
//   label    the display label, "" when it is the field name.

#define FXN_FIELDS_fxnmeta(X)            \
    X(key, WideString, 255, Key, "", "") \
    X(value, WideMemo, 0, None, "", "")  \
    X(lockedby, WideString, 32, None, "", "")

// A row's place here is its field number: the wrapper's enum runs from idproject = 0 through
// language = 6 to lockedby = 11. Moving a row renumbers the accessors, and the wrapper then
// rejects a table that still has the old order. Defaults are text even for the Integer columns.
#define FXN_FIELDS_projects(X)                      \
    X(idproject, WideString, 32, Key, "", "")       \
    X(author, WideString, 255, None, "", "")        \
    X(summary, WideString, 255, None, "", "")       \
    X(copyright, WideString, 255, None, "", "")     \
    X(comment, WideMemo, 0, None, "", "")           \
    X(version, WideString, 20, None, "", "")        \
    X(language, Integer, 0, None, "1033", "")       \
    X(charset, Integer, 0, None, "0", "")           \
    X(iddefaulttopic, WideString, 32, None, "", "") \
    X(datecreated, DateTime, 0, None, "", "")       \
    X(datemodified, DateTime, 0, None, "", "")      \
    X(lockedby, WideString, 32, None, "", "")

// The primary key is key together with idproject, at positions 0 and 2, so the same key text can
// occur once for each project. Key parts need not be adjacent.
#define FXN_FIELDS_projectsmeta(X)            \
    X(key, WideString, 255, Key, "", "")      \
    X(value, WideMemo, 0, None, "", "")       \
    X(idproject, WideString, 32, Key, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// template is a C++ keyword and works as a field name only because the macros paste it into longer
// names, such as GettemplateValue and fld_template, or turn it into a string. A macro that used
// the bare name as an identifier would not compile.
#define FXN_FIELDS_builds(X)                    \
    X(idbuilds, WideString, 32, Key, "", "")    \
    X(order, Integer, 0, None, "", "")          \
    X(name, WideString, 255, None, "", "")      \
    X(kind, WideString, 16, None, "", "")       \
    X(enabled, ShortInt, 0, None, "0", "")      \
    X(output, WideString, 1024, None, "", "")   \
    X(template, WideString, 1024, None, "", "") \
    X(idproject, WideString, 32, None, "", "")  \
    X(lockedby, WideString, 32, None, "", "")

// Here idproject is an ordinary column, unlike in projectsmeta: key and idbuild identify the row.
// The column is idbuild, while builds spells its own key idbuilds, so the accessors differ in the
// same letter.
#define FXN_FIELDS_buildsmeta(X)               \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idbuild, WideString, 32, Key, "", "")    \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// Both ids form the key, so a build can appear with several statuses and a status with several
// builds, but each pair only once.
#define FXN_FIELDS_builds_status(X)            \
    X(idbuild, WideString, 32, Key, "", "")    \
    X(idstatus, WideString, 32, Key, "", "")   \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The accessors keep the capital N, as in GettagNameValue, although the wrapper's layout check
// ignores letter case. As a key part tagName is required, while idproject may be null.
#define FXN_FIELDS_builds_tags(X)              \
    X(idbuild, WideString, 32, Key, "", "")    \
    X(tagName, WideString, 255, Key, "", "")   \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// idparent is not a key part and may be null. GetidparentValue then returns an empty string, so
// use GetidparentIsNull to tell a null parent from an empty one.
#define FXN_FIELDS_keywords(X)                 \
    X(idkeywords, WideString, 32, Key, "", "") \
    X(idparent, WideString, 32, None, "", "")  \
    X(caption, WideString, 255, None, "", "")  \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// Position 2 is named idkeywords here, which is what lets the layout check tell this table from
// the other meta tables, whose columns have the same types in the same order.
#define FXN_FIELDS_keywordsmeta(X)             \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idkeywords, WideString, 32, Key, "", "") \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The served default of source is -1; the table's own column default is 1 (the server's DDL
// overrides it).
#define FXN_FIELDS_libraryitems(X)                 \
    X(idlibraryitems, WideString, 32, Key, "", "") \
    X(idparent, WideString, 32, None, "", "")      \
    X(caption, WideString, 45, None, "", "")       \
    X(extension, WideString, 16, None, "", "")     \
    X(urllink, WideString, 512, None, "", "")      \
    X(urlfile, WideString, 512, None, "", "")      \
    X(kind, ShortInt, 0, None, "-1", "")           \
    X(source, ShortInt, 0, None, "-1", "")         \
    X(idproject, WideString, 32, None, "", "")     \
    X(lockedby, WideString, 32, None, "", "")

// The item column is idlibraryitem, without the final s that libraryitems and libraryitemscontent
// use. Only WideString rows state a length, so key is limited to 255 characters while value, a
// WideMemo, gives 0.
#define FXN_FIELDS_libraryitemsmeta(X)            \
    X(key, WideString, 255, Key, "", "")          \
    X(value, WideMemo, 0, None, "", "")           \
    X(idlibraryitem, WideString, 32, Key, "", "") \
    X(idproject, WideString, 32, None, "", "")    \
    X(lockedby, WideString, 32, None, "", "")

// content is a Blob, so its accessors have no setter: the value is changed through the stream that
// GetcontentValue returns. Because the bytes are a column of this table and not of libraryitems,
// rows of libraryitems load without them.
#define FXN_FIELDS_libraryitemscontent(X)          \
    X(idlibraryitems, WideString, 32, Key, "", "") \
    X(content, Blob, 0, None, "", "")              \
    X(idproject, WideString, 32, None, "", "")     \
    X(lockedby, WideString, 32, None, "", "")

// order and color have no default, and a null Integer reads as 0. GetcolorIsNull therefore
// separates a row without a color from one that stores 0.
#define FXN_FIELDS_status(X)                   \
    X(idstatus, WideString, 32, Key, "", "")   \
    X(caption, WideString, 255, None, "", "")  \
    X(order, Integer, 0, None, "", "")         \
    X(color, Integer, 0, None, "", "")         \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The name itself is the key and there is no id column, so renaming a tag changes its primary key.
// Its length of 255 equals that of tagName in builds_tags and topics_tags; keep the three equal so
// that a name fits in all of them.
#define FXN_FIELDS_tags(X)                     \
    X(name, WideString, 255, Key, "", "")      \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The widest list, numbered from idtopics = 0 to lockedby = 21, which makes FieldCount 22. The
// default of iconindex is -1, but a null iconindex reads as 0, so the two cases give different
// values. order and helpcontext have no default and also read as 0 when null; their IsNull
// accessors tell the difference.
#define FXN_FIELDS_topics(X)                      \
    X(idtopics, WideString, 32, Key, "", "")      \
    X(idparent, WideString, 32, None, "", "")     \
    X(order, Integer, 0, None, "", "")            \
    X(kind, ShortInt, 0, None, "0", "")           \
    X(caption, WideString, 255, None, "", "")     \
    X(description, WideMemo, 0, None, "", "")     \
    X(urllink, WideString, 1024, None, "", "")    \
    X(urlfile, WideString, 1024, None, "", "")    \
    X(urlcontent, WideString, 1024, None, "", "") \
    X(headertext, WideMemo, 0, None, "", "")      \
    X(headerkind, ShortInt, 0, None, "0", "")     \
    X(footertext, WideMemo, 0, None, "", "")      \
    X(footerkind, ShortInt, 0, None, "0", "")     \
    X(helpid, WideString, 32, None, "", "")       \
    X(helpcontext, Integer, 0, None, "", "")      \
    X(visibility, ShortInt, 0, None, "0", "")     \
    X(iconindex, Integer, 0, None, "-1", "")      \
    X(idstatus, WideString, 32, None, "", "")     \
    X(datecreated, DateTime, 0, None, "", "")     \
    X(datemodified, DateTime, 0, None, "", "")    \
    X(idproject, WideString, 32, None, "", "")    \
    X(lockedby, WideString, 32, None, "", "")

// One row per key and topic: the key text "a" may occur for many topics, but once for each. The
// topic column is idtopic here and idtopics in topics and topicscontent, so check the spelling
// before using an accessor.
#define FXN_FIELDS_topicsmeta(X)               \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idtopic, WideString, 32, Key, "", "")    \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// content sits at position 1, and the macros derive the stream f_content and its flag
// f_DisablecontentEvent from its name. Renaming the column renames both, along with the public
// accessors.
#define FXN_FIELDS_topicscontent(X)            \
    X(idtopics, WideString, 32, Key, "", "")   \
    X(content, Blob, 0, None, "", "")          \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The columns equal those of topicsmeta in name, type and order, so the layout check accepts
// either table for either wrapper. What separates the two is the rules id each wrapper is
// registered under.
#define FXN_FIELDS_topicsproperties(X)         \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idtopic, WideString, 32, Key, "", "")    \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The one row with a display label: the column is shown as idtag, but its name stays tagName in
// the accessors, the layout check and the dataset schema, which does not copy labels.
#define FXN_FIELDS_topics_tags(X)                 \
    X(idtopic, WideString, 32, Key, "", "")       \
    X(tagName, WideString, 255, Key, "", "idtag") \
    X(idproject, WideString, 32, None, "", "")    \
    X(lockedby, WideString, 32, None, "", "")

// The pair of ids is the key, so linking the same keyword to a topic twice would duplicate a
// primary key. The column is idkeyword, while keywords calls its own key idkeywords.
#define FXN_FIELDS_topics_keywords(X)          \
    X(idtopic, WideString, 32, Key, "", "")    \
    X(idkeyword, WideString, 32, Key, "", "")  \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The 20 tables, the one list of them: every list of tables in the data layer and the server is
// made from it. In the order of the served schema (the order carries no meaning). Each row calls
// T(X, table, Name, interface id, rules id, delta id): Name is the table's part of the server's
// class and rules names ("ServerRules.<Name>"), the interface id that of the typed interface
// I<table>, the rules id that under which the client's typed wrapper is registered, the delta id
// that of the server's I<table>Delta. X is passed through to T, so a list made from this one
// hands its own macro along.
#define FXN_TABLES(T, X)                                                                     \
    T(X, fxnmeta, FxnMeta, "{42E22032-A885-4E26-8629-85B3F9BB8E3F}",                         \
      "{7B4C9C08-63F3-4B18-9A57-9D4294CBA4FC}", "{AC7D4DA3-CD17-48CE-9748-1DE6A5921944}")    \
    T(X, libraryitemsmeta, LibraryItemsMeta, "{8FF82BC7-6E92-4945-8272-1BB62742BD3C}",       \
      "{4AC03665-CA6D-4E1E-89EB-3A6CA38C2B5F}", "{872B61B9-4E96-421C-8750-A8B0057E4CF3}")    \
    T(X, status, Status, "{22572237-6601-486A-B341-62EAD21BE13F}",                           \
      "{33AC373D-791C-4560-BB75-7831AC1E1319}", "{DA7F6E1B-ABBA-4717-868F-EBA893931C8E}")    \
    T(X, topics_keywords, Topics_Keywords, "{23B28E12-6E38-4846-A54E-0B0CE26E442B}",         \
      "{29713317-F371-44C4-A303-FCFBACB45A76}", "{D570B0BE-D3BF-4A47-B292-F756C1841E9A}")    \
    T(X, topicsmeta, TopicsMeta, "{885DEE00-DA56-4EB6-B147-5C90847BD9B3}",                   \
      "{966B8D38-23A9-431F-A23C-957E9F06DAF5}", "{257EA3C1-2321-40AC-B804-ECF6FE434BF5}")    \
    T(X, projects, Projects, "{C3E47339-EE66-4135-89B6-5954723F540A}",                       \
      "{DADF5582-BB43-41FB-A72E-8A6113696D38}", "{E06EAFBC-5CF8-46B6-850A-FF3B7DF33138}")    \
    T(X, projectsmeta, ProjectsMeta, "{E51C1C03-109B-488A-9F5A-486BFAABFF47}",               \
      "{26867145-85BE-4535-B813-FF89FA7DC41C}", "{47A2AACC-EABD-4126-81B6-4BC70DA1C5CA}")    \
    T(X, topics, Topics, "{E404371E-BAB2-4273-91CD-E9B83A64AB45}",                           \
      "{1855851C-A17F-4611-BA1F-10CC8FA86D03}", "{AEAD6887-9784-4CB6-A871-E29FCC2D8DD3}")    \
    T(X, keywordsmeta, KeywordsMeta, "{3D7ABA60-1DA4-4E3D-8D03-70CA531214A4}",               \
      "{EFFBD17C-7E30-4E41-BD23-1454DB8F4379}", "{32930561-5DB9-46A4-9C0A-15E767F4A075}")    \
    T(X, keywords, Keywords, "{00A7359A-31B4-47EA-9F89-0F08859F7D1D}",                       \
      "{CB03AE4D-B0D0-4BA5-9433-491C0DFE4B55}", "{3A72693B-C060-4A26-A17A-BDF8FDDBA188}")    \
    T(X, libraryitems, LibraryItems, "{CD98616D-291E-43EA-AFF3-2F37DCBC16D9}",               \
      "{18055C39-4223-4FA0-9522-178FCC41D0C2}", "{53EB87F0-9B64-4314-913B-FD58633E24E7}")    \
    T(X, libraryitemscontent, LibraryItemsContent, "{F32DBABC-16DD-4FA5-BC2F-2C56C19FF5C0}", \
      "{104D7341-4C87-470E-9352-0872981F7581}", "{ED3F511F-1012-4D7E-B6CB-BED14B120FB3}")    \
    T(X, topicscontent, TopicsContent, "{D87ADE92-8BC3-48B2-8697-8654BFD43F49}",             \
      "{3AEFB66A-123E-44E0-BD45-94AB6E145C69}", "{1EB845C1-7A8C-4BA4-B5D5-5F21772CC5AB}")    \
    T(X, builds, Builds, "{32941FE6-8B5D-4F2D-9005-CC9EE5757613}",                           \
      "{FDBE21D8-8272-43CE-925C-D9924C516439}", "{41965280-1C53-4276-B2DC-BAC3A250EA87}")    \
    T(X, buildsmeta, BuildsMeta, "{D774EABC-D1FE-4306-98B0-A22EF37498F4}",                   \
      "{37EE0580-E74C-4A46-A6E2-4CC2D845D1F4}", "{FD9FFA15-014D-41C6-94AD-56CA2CB4731C}")    \
    T(X, tags, Tags, "{68D26D99-8C6F-45A1-BD76-08270372AFB3}",                               \
      "{A7088F31-ABF6-4904-BCBA-98A6E3E47CD8}", "{D83DE4F1-0798-4A48-A557-7A99C9156369}")    \
    T(X, topics_tags, Topics_Tags, "{07EA29ED-650F-49E9-83CB-8727EA7BF179}",                 \
      "{1BA84E5B-D97C-4EF5-9EF9-DD9F39438E31}", "{F17301D9-AA5B-438B-BE6F-6B8AFE2F58C9}")    \
    T(X, builds_tags, Builds_Tags, "{637BC9E3-C7E7-454C-8393-C3508C61EBC3}",                 \
      "{20FDB616-2D83-4479-8196-5C03594F2EE5}", "{A543CA95-38AD-4B1A-913B-130107F7C7D0}")    \
    T(X, builds_status, Builds_Status, "{FF8ED1B5-680A-4D2C-9400-30FEF20229B5}",             \
      "{EF91894B-97BA-4ABD-A36F-75D3565D026C}", "{7DFC6081-2EA6-40FA-84BF-DC8ADF946032}")    \
    T(X, topicsproperties, TopicsProperties, "{0D7CB974-FA28-485F-985B-D76F76211EB8}",       \
      "{BFF17A21-4CE9-46B7-BC27-1D229A6CAD58}", "{613F8A77-9694-4484-802C-137D8AFA7721}")

// The table names alone: T(table).
#define FXN_SCHEMA_TABLE_NAME(X, table, Name, iid, rulesId, deltaId) X(table)
// T travels through FXN_TABLES as X, and FXN_SCHEMA_TABLE_NAME drops the other arguments, so the
// first row becomes T(fxnmeta) and the second T(libraryitemsmeta). The order is that of
// FXN_TABLES, not that of the field lists above.
#define FXN_SCHEMA_TABLES(T) FXN_TABLES(FXN_SCHEMA_TABLE_NAME, T)
