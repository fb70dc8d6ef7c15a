# The word template's settings: the pdf template's with the extension "docx".
file(READ ${SOURCE} info)
string(REPLACE "extension=pdf" "extension=docx" info "${info}")
file(WRITE ${TARGET} "${info}")
