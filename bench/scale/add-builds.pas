// Adds the PDF and Word builds the scale benchmark times to the open project.
var pdf := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(pdf, 'pdf');
FxnBuilds.SetBuildName(pdf, 'PDF');
FxnBuilds.SetBuildOutput(pdf, '@OUT@/bench.pdf');
var word := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(word, 'word');
FxnBuilds.SetBuildName(word, 'Word');
FxnBuilds.SetBuildOutput(word, '@OUT@/bench.docx');
FxnProjects.SaveProject;
