// The PDF writer in one include: documents, canvas, fonts, encryption and archiving output.
#pragma once

#include "pdf/PdfA1.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEncryption.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfPipeline.h"
