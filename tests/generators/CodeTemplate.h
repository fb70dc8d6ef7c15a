// The code template of the code build tests: two page scripts, a style sheet, a file ending in
// ".pas" (never run), an asset and a hooks script that prints (dropped) and renames the help id
// "intro" to "start".
#pragma once

#include "TestFiles.h"

inline void WriteCodeTemplate(const QString& aFolder) {
    using fxn::test::writeFile;
    writeFile(aFolder + "index.pas.html", "<h1><% Print('index'); %></h1>");
    writeFile(aFolder + "page.pas.txt", "<% Print('page'); %>");
    writeFile(aFolder + "style.css", "body{}");
    writeFile(aFolder + "x.pas", "<% Print('never'); %>");
    writeFile(aFolder + "assets/js/a.js", "var a;");
    writeFile(aFolder + "hooks/hooks.pas",
              "<% Print('dropped');\n"
              "function Hook_HelpIds(aTopicID: string; aHelpId: string): string;\n"
              "begin if aHelpId = 'intro' then Result := 'start' else Result := ''; end; %>");
}
