// The error codes the host receives with an error report (ExceptionThrow), named once.
#pragma once

enum ERROR_CODE_E : unsigned {
  ERR_ALLOC = 31,             // the aligned-buffer table is full or an allocation failed
  ERR_ASSERT = 32,            // a broken invariant or a controller fault
  ERR_UNSUPPORTED = 33,       // an operation or pin setting this algorithm does not implement
  ERR_BOARD_TYPE = 37,        // the controller board type cannot be determined
  ERR_ARG_RANGE = 39,         // an argument of a platform operation is out of range
  ERR_OUT_OF_RANGE = 40,      // a block or page number outside the image or device
  ERR_IMAGE_TOO_LARGE = 41,   // the image is larger than the space the scheme leaves
  ERR_WORK_SPACE = 545,       // the host's work space is too small for the scheme
  ERR_CANNOT_RUN = 552,       // the operation cannot run with this part, adapter, scheme or image
  ERR_PARAM = 553,            // a job parameter is missing or invalid, or does not fit device or image
  ERR_STREAM_SEEK = 689,      // the host refused a seek of the streamed image
};
