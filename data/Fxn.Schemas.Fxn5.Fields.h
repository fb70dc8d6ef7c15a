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

#define FXN_FIELDS_projectsmeta(X)            \
    X(key, WideString, 255, Key, "", "")      \
    X(value, WideMemo, 0, None, "", "")       \
    X(idproject, WideString, 32, Key, "", "") \
    X(lockedby, WideString, 32, None, "", "")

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

#define FXN_FIELDS_buildsmeta(X)               \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idbuild, WideString, 32, Key, "", "")    \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_builds_status(X)            \
    X(idbuild, WideString, 32, Key, "", "")    \
    X(idstatus, WideString, 32, Key, "", "")   \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_builds_tags(X)              \
    X(idbuild, WideString, 32, Key, "", "")    \
    X(tagName, WideString, 255, Key, "", "")   \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_keywords(X)                 \
    X(idkeywords, WideString, 32, Key, "", "") \
    X(idparent, WideString, 32, None, "", "")  \
    X(caption, WideString, 255, None, "", "")  \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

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

#define FXN_FIELDS_libraryitemsmeta(X)            \
    X(key, WideString, 255, Key, "", "")          \
    X(value, WideMemo, 0, None, "", "")           \
    X(idlibraryitem, WideString, 32, Key, "", "") \
    X(idproject, WideString, 32, None, "", "")    \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_libraryitemscontent(X)          \
    X(idlibraryitems, WideString, 32, Key, "", "") \
    X(content, Blob, 0, None, "", "")              \
    X(idproject, WideString, 32, None, "", "")     \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_status(X)                   \
    X(idstatus, WideString, 32, Key, "", "")   \
    X(caption, WideString, 255, None, "", "")  \
    X(order, Integer, 0, None, "", "")         \
    X(color, Integer, 0, None, "", "")         \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_tags(X)                     \
    X(name, WideString, 255, Key, "", "")      \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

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

#define FXN_FIELDS_topicsmeta(X)               \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idtopic, WideString, 32, Key, "", "")    \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_topicscontent(X)            \
    X(idtopics, WideString, 32, Key, "", "")   \
    X(content, Blob, 0, None, "", "")          \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_topicsproperties(X)         \
    X(key, WideString, 255, Key, "", "")       \
    X(value, WideMemo, 0, None, "", "")        \
    X(idtopic, WideString, 32, Key, "", "")    \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_topics_tags(X)                 \
    X(idtopic, WideString, 32, Key, "", "")       \
    X(tagName, WideString, 255, Key, "", "idtag") \
    X(idproject, WideString, 32, None, "", "")    \
    X(lockedby, WideString, 32, None, "", "")

#define FXN_FIELDS_topics_keywords(X)          \
    X(idtopic, WideString, 32, Key, "", "")    \
    X(idkeyword, WideString, 32, Key, "", "")  \
    X(idproject, WideString, 32, None, "", "") \
    X(lockedby, WideString, 32, None, "", "")

// The 20 tables in the order of the served schema (the order carries no meaning).
#define FXN_SCHEMA_TABLES(T) \
    T(fxnmeta)               \
    T(libraryitemsmeta)      \
    T(status)                \
    T(topics_keywords)       \
    T(topicsmeta)            \
    T(projects)              \
    T(projectsmeta)          \
    T(topics)                \
    T(keywordsmeta)          \
    T(keywords)              \
    T(libraryitems)          \
    T(libraryitemscontent)   \
    T(topicscontent)         \
    T(builds)                \
    T(buildsmeta)            \
    T(tags)                  \
    T(topics_tags)           \
    T(builds_tags)           \
    T(builds_status)         \
    T(topicsproperties)
