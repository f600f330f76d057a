#include "cli/batch/convert_job.h"

#include <filesystem>
#include <new>

#include "cli/batch/input_routes.h"
#include "cli/batch/job_memory.h"
#include "cli/batch/time_resolution.h"
#include "cli/reading/bmp_writer.h"
#include "cli/reading/picture_loader.h"
#include "cli/reading/png_writer.h"
#include "cli/system/output_file.h"
#include "cli/system/paths.h"
#include "cli/system/standard_streams.h"
#include "cli/terminal/refusal_words.h"
#include "cli/writing/input_kind.h"
#include "cli/writing/make_2bp.h"
#include "cli/writing/picture_readers.h"

namespace ce2bp::cli {

namespace {

// Renaming over a folder, a device or a FIFO is refused whatever the options.
constexpr char kNeverReplaced[] = "not a regular file, and never replaced (a folder, device, FIFO or broken link)";

// What an output's name held when --update or --force judged it: looked at
// again just before the rename, so that a file rewritten meanwhile, or put
// there as a FIFO, is not replaced on the strength of a look at another.
struct OutputSeen {
  ExistingName kind = ExistingName::None;
  FileIdentity identity;
  int64_t modified = 0;

  bool operator==(const OutputSeen& other) const {
    return kind == other.kind && identity == other.identity && modified == other.modified;
  }
};

OutputSeen look_at_output(const std::string& path) {
  OutputSeen seen;
  seen.kind = existing_name(path);
  if (seen.kind == ExistingName::RegularFile) {
    identify_file(path, &seen.identity);
    modification_time(path, &seen.modified);
  }
  return seen;
}

}  // namespace

JobOutcome ConvertJob::failed(const std::string& file, const std::string& what) {
  console_.failure(file, what);
  return JobOutcome::Failed;
}

JobOutcome ConvertJob::output_taken(const Job& job, const std::string& source) {
  return failed(job.input, "not converted: " + job.output + " is the output of " + source + " in this run");
}

JobOutcome ConvertJob::kept(const Job& job, const std::string& why) {
  console_.detail("kept " + job.output + ": " + why + request_.kept_advice);
  return JobOutcome::Kept;
}

JobOutcome ConvertJob::kept_changed(const Job& job, const std::string& why) {
  // Not a choice the run made ahead, as an output kept for its time is:
  // said without -v.
  console_.line("kept " + job.output + ": " + why);
  return JobOutcome::Kept;
}

JobOutcome ConvertJob::run(const Job& job, bool alone) {
  if (!job.failure.empty()) {
    console_.failure(job.input, job.failure);
    return JobOutcome::Said;
  }
  if (!job.left_alone.empty()) {
    console_.detail(job.left_alone);
    return JobOutcome::Said;
  }
  // Any allocation of the command's own may fail too (a name, a buffer).
  try {
    return convert(job, alone);
  } catch (const std::bad_alloc&) {
    if (!alone) return JobOutcome::RetryAlone;
    return failed(job.input, kNotEnoughMemory);
  }
}

JobOutcome ConvertJob::convert(const Job& job, bool alone) {
  if (!job.same_output_as.empty()) return output_taken(job, job.same_output_as);
  bool to_standard_output = names_standard_stream(job.output);
  int64_t output_modified = 0;
  bool output_exists = !to_standard_output && request_.existing != ExistingOutput::Refuse &&
                       modification_time(job.output, &output_modified);
  // A batch run again keeps what it made before, without reading the input.
  // What is not a file there (a folder, a device) is kept too, but deleting
  // it is no advice to give.
  if (output_exists && request_.existing == ExistingOutput::Keep) {
    if (existing_name(job.output) == ExistingName::Other) {
      console_.detail("kept " + job.output + ": it exists and is not a regular file");
      return JobOutcome::Kept;
    }
    return kept(job, "it exists");
  }
  // A walked folder's sub-folders are made as they are needed.
  if (job.walked) {
    std::error_code error;
    std::filesystem::create_directories(to_path(directory_of(job.output)), error);
    if (error) return failed(job.output, "cannot make its folder: " + error.message());
  }
  // Only --force and --update put an output over a file, so only then are
  // the outputs this run wrote told by file identity: a name that another
  // spelling reaches (a link to the output folder) is not replaced either.
  bool may_replace = request_.existing == ExistingOutput::Replace || request_.existing == ExistingOutput::ReplaceOlder;
  // Renaming over a device or a FIFO (/dev/null, /dev/stdout's link) would
  // put a picture where the whole system expects the device.
  OutputSeen seen;
  if (may_replace && !to_standard_output) seen = look_at_output(job.output);
  if (seen.kind == ExistingName::Other) {
    return failed(job.output, kNeverReplaced);
  }
  FileIdentity existing;
  bool output_identified = may_replace && !to_standard_output && identify_file(job.output, &existing);
  if (output_identified) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto written = written_.find(existing);
    // Another run into the same folder may have replaced that output since,
    // and the system given its number to a new file.
    FileIdentity still;
    if (written != written_.end() && identify_file(written->second.output, &still) && still == existing) {
      return output_taken(job, written->second.input);
    }
  }
  InputFile input;
  bool to_two_bit = job.format == OutputFormat::TwoBit;
  // Before the input is opened again for the reading, and unless the plan
  // saw it is no PNG.
  if (to_two_bit && (job.looked_at == nullptr ||
                     input_kind(host_, job.looked_at->probe.leading, job.looked_at->probe.size) == InputKind::Png)) {
    prepare_png_reading();
  }
  input.take_looked_at(job.looked_at);
  std::string error = to_two_bit ? input.open(job.input, convert_stream_rule(host_, job.format))
                                 : open_picture(host_, job.input, &input);
  if (error == kNotTwoBitBitmap) {
    InputKind kind = input_kind(host_, input.probe().leading, input.probe().size);
    if (kind == InputKind::Png || kind == InputKind::Bmp) {
      error += ": a PNG or BMP picture is made into a 2bp (name OUT .2bp, or give --to 2bp)";
    }
  }
  if (!error.empty()) return failed(job.input, error);
  // `convert --force pic.bmp pic.bmp`, when pic.bmp is a 2bp, would put the
  // output over the only copy of the picture, as cp refuses to. Without
  // --force or --update an existing name is refused anyway.
  if (output_identified && existing == input.probe().identity) {
    return failed(job.input, "not converted: " + job.output + " is the input itself");
  }
  // Standard input has no time: what comes from it is always newer.
  if (output_exists && request_.existing == ExistingOutput::ReplaceOlder && input.probe().modified &&
      up_to_date(*input.probe().modified, output_modified)) {
    return kept(job, "not older than " + job.input);
  }

  uint64_t need = job_memory(host_, job.format, input.probe(), request_.two_bit);
  if (!budget_.can_ever_hold(need)) return failed(job.input, kNotEnoughMemory);
  MemoryBudget::Ticket ticket(budget_, need);
  DecodedPicture picture;
  TwoBitPicture two_bit;
  error = to_two_bit ? make_2bp(host_, input, request_.two_bit, &two_bit)
                     : host_.decode(input.plugin_name(), input.probe(), &picture);
  if (!alone && error == kNotEnoughMemory) return JobOutcome::RetryAlone;
  if (!error.empty()) return failed(job.input, error);

  if (job.format == OutputFormat::Png) prepare_png_writing(picture.width(), picture.rows());
  OutputFile out;
  error = out.create(job.output);
  if (!error.empty()) return failed(job.output, error);
  if (request_.preserve && input.probe().modified) out.keep_times(*input.probe().modified, input.probe().accessed);
  // A file's time past 2262 (or before 1677) is no time the command holds.
  bool timeless = request_.preserve && !input.probe().modified && !names_standard_stream(job.input);
  if (timeless) console_.detail("--preserve keeps no times for " + job.input + ": its time is past what ce2bp holds");
  switch (job.format) {
    case OutputFormat::TwoBit:
      write_2bp(two_bit, [&out](const uint8_t* data, size_t count) { out.write(data, count); });
      break;
    case OutputFormat::Png: error = write_png(picture, out); break;
    case OutputFormat::Bmp: write_bmp(picture, out); break;
  }
  // --update judged what was there by its time; --force replaces any file,
  // but never what has become a device or a FIFO meanwhile.
  auto still_as_judged = [&] {
    OutputSeen now = look_at_output(job.output);
    if (request_.existing == ExistingOutput::ReplaceOlder) return now == seen;
    return now.kind != ExistingName::Other;
  };
  if (error.empty()) error = out.commit(may_replace, still_as_judged);
  if (out.name_was_taken() && request_.existing == ExistingOutput::Keep) {
    return kept_changed(job, "it appeared while " + job.input + " was converted");
  }
  if (out.name_changed() && request_.existing == ExistingOutput::ReplaceOlder) {
    return kept_changed(job, "it changed while " + job.input + " was converted");
  }
  // Without --force a taken name is refused with advice to give it, which
  // would only be refused again where a FIFO or a device link stands.
  if (out.name_was_taken() && request_.existing == ExistingOutput::Refuse &&
      existing_name(job.output) == ExistingName::Other) {
    return failed(job.output, kNeverReplaced);
  }
  if (!error.empty()) return failed(job.output, error);

  FileIdentity made;
  if (may_replace && !to_standard_output && identify_file(job.output, &made)) {
    std::lock_guard<std::mutex> lock(mutex_);
    written_[made] = Written{job.input, job.output};
  }
  console_.line(job.input + " -> " + job.output);
  // What follows a picture on standard input is read and dropped only now,
  // with the output in place and its line out, however long it goes on.
  if (names_standard_stream(job.input)) {
    console_.flush();
    input.drain();
  }
  return JobOutcome::Converted;
}

}  // namespace ce2bp::cli
