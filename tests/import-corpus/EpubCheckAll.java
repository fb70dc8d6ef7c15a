// Checks every e-book named on the command line in one run of the checker (one virtual machine
// for all, which its start-up and warming dominate on small books): after a line "== BOOK" come
// the book's messages, then "BOOK: N errors, M warnings". Exits 1 when a book has an error.
// Run from its source: java -cp <the checker's jar> EpubCheckAll.java BOOK...
import com.adobe.epubcheck.api.EpubCheck;
import com.adobe.epubcheck.util.WriterReportImpl;
import java.io.File;
import java.io.PrintWriter;

public class EpubCheckAll {
    public static void main(String[] args) {
        PrintWriter out = new PrintWriter(System.out, true);
        boolean failed = false;
        for (String book : args) {
            out.println("== " + book);
            // Quiet: no information lines (thousands a book); the report's opening line,
            // "WARNING: : ", is its own and counts as no warning.
            WriterReportImpl report = new WriterReportImpl(out, "", true);
            new EpubCheck(new File(book), report).doValidate();
            int errors = report.getErrorCount() + report.getFatalErrorCount();
            out.println(book + ": " + errors + " errors, " + report.getWarningCount() + " warnings");
            failed |= errors > 0;
        }
        out.flush();
        System.exit(failed ? 1 : 0);
    }
}
