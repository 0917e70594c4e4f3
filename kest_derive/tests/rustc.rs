//! Runs the cases of tests/rustc (crates compiled by real rustc against kest_derive) as the tests
//! of this target, one test per case, named as the harness `tests/rustc/run` names them.
//!
//! The harness is what decides a case: this runner lists the cases with `run --list`, builds
//! kest_derive once with `run --build`, runs every selected case with `run --case NAME` on a few
//! threads, and reports them as libtest does. It takes libtest's common arguments: filters,
//! `--exact`, `--skip FILTER`, `--list`, `--ignored`, `--include-ignored`, `--test-threads N`,
//! `--nocapture`, `--show-output`, `-q`/`--quiet`, `--format pretty|terse`, `--color WHEN`.

use std::collections::VecDeque;
use std::io::Write;
use std::path::PathBuf;
use std::process::{exit, Command, Output};
use std::sync::{mpsc, Arc, Mutex};
use std::thread;
use std::time::Instant;

/// libtest's exit code when a test fails.
const FAILED: i32 = 101;

#[derive(Default)]
struct Options {
    filters: Vec<String>,
    skip: Vec<String>,
    exact: bool,
    list: bool,
    ignored_only: bool,
    threads: Option<usize>,
    show_output: bool,
    quiet: bool,
}

fn usage_error(message: &str) -> ! {
    eprintln!("error: {message}");
    exit(FAILED);
}

fn parse_options() -> Options {
    let mut options = Options::default();
    let mut args = std::env::args().skip(1);
    while let Some(arg) = args.next() {
        let (flag, inline_value) = match arg.split_once('=') {
            Some((flag, value)) if flag.starts_with("--") => {
                (flag.to_string(), Some(value.to_string()))
            }
            _ => (arg.clone(), None),
        };
        let mut value = |name: &str| {
            inline_value
                .clone()
                .or_else(|| args.next())
                .unwrap_or_else(|| usage_error(&format!("{name} needs a value")))
        };
        match flag.as_str() {
            "--exact" => options.exact = true,
            "--list" => options.list = true,
            "--ignored" => options.ignored_only = true,
            "--include-ignored" => {}
            "--nocapture" | "--no-capture" | "--show-output" => options.show_output = true,
            "-q" | "--quiet" => options.quiet = true,
            "--skip" => options.skip.push(value("--skip")),
            "--color" => {
                value("--color");
            }
            "--format" => match value("--format").as_str() {
                "pretty" => options.quiet = false,
                "terse" => options.quiet = true,
                other => usage_error(&format!("format `{other}` is not supported here")),
            },
            "--test-threads" => match value("--test-threads").parse() {
                Ok(n) if n > 0 => options.threads = Some(n),
                _ => usage_error("--test-threads takes a positive number"),
            },
            _ if flag.starts_with('-') => usage_error(&format!("unrecognized option `{arg}`")),
            _ => options.filters.push(arg),
        }
    }
    options
}

/// "1 test", "2 tests".
fn tests(count: usize) -> String {
    format!("{count} test{}", if count == 1 { "" } else { "s" })
}

fn harness() -> PathBuf {
    PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("../tests/rustc/run")
}

/// Runs the harness with `args`; its output is what it printed on stdout and then on stderr.
fn run_harness(args: &[&str]) -> (bool, String) {
    let Output {
        status,
        stdout,
        stderr,
    } = Command::new("bash")
        .arg(harness())
        .args(args)
        .output()
        .unwrap_or_else(|error| usage_error(&format!("cannot run bash: {error}")));
    let mut text = String::from_utf8_lossy(&stdout).into_owned();
    text.push_str(&String::from_utf8_lossy(&stderr));
    (status.success(), text)
}

impl Options {
    fn selects(&self, name: &str) -> bool {
        let matches = |filter: &String| {
            if self.exact {
                name == filter
            } else {
                name.contains(filter.as_str())
            }
        };
        (self.filters.is_empty() || self.filters.iter().any(matches))
            && !self.skip.iter().any(matches)
    }
}

fn main() {
    let options = parse_options();
    let (listed, listing) = run_harness(&["--list"]);
    if !listed {
        usage_error(&format!("tests/rustc/run --list failed:\n{listing}"));
    }
    let all: Vec<&str> = listing.lines().collect();
    // No case is ignored, so `--ignored` selects none.
    let selected: Vec<String> = all
        .iter()
        .filter(|name| !options.ignored_only && options.selects(name))
        .map(|name| name.to_string())
        .collect();
    let filtered_out = all.len() - selected.len();

    if options.list {
        for name in &selected {
            println!("{name}: test");
        }
        if !options.quiet {
            println!("\n{}, 0 benchmarks", tests(selected.len()));
        }
        return;
    }

    let start = Instant::now();
    if !selected.is_empty() {
        let (built, log) = run_harness(&["--build"]);
        if !built {
            usage_error(&format!("tests/rustc/run --build failed:\n{log}"));
        }
    }

    println!("\nrunning {}", tests(selected.len()));
    let threads = options
        .threads
        .or_else(|| std::env::var("RUST_TEST_THREADS").ok()?.parse().ok())
        .or_else(|| thread::available_parallelism().ok().map(usize::from))
        .unwrap_or(1)
        .clamp(1, selected.len().max(1));
    let queue = Arc::new(Mutex::new(VecDeque::from(selected.clone())));
    let (results, finished) = mpsc::channel();
    for _ in 0..threads {
        let queue = Arc::clone(&queue);
        let results = results.clone();
        thread::spawn(move || loop {
            let Some(name) = queue.lock().unwrap().pop_front() else {
                break;
            };
            let (passed, output) = run_harness(&["--case", &name]);
            if results.send((name, passed, output)).is_err() {
                break;
            }
        });
    }
    drop(results);

    let mut failures = Vec::new();
    let mut outputs = Vec::new();
    let mut passed = 0;
    let mut reported = Vec::new();
    for (name, ok, output) in finished {
        reported.push(name.clone());
        if options.quiet {
            print!("{}", if ok { '.' } else { 'F' });
            std::io::stdout().flush().ok();
        } else {
            println!("test {name} ... {}", if ok { "ok" } else { "FAILED" });
        }
        if ok {
            passed += 1;
            if options.show_output {
                outputs.push((name, output));
            }
        } else {
            failures.push((name, output));
        }
    }
    if options.quiet && !selected.is_empty() {
        println!();
    }
    // A thread that ended without reporting its case can only have panicked.
    for name in selected.iter().filter(|name| !reported.contains(name)) {
        failures.push((name.clone(), "its thread panicked".into()));
    }

    // In the order the harness lists the cases, not the order they finished in.
    let position = |name: &String| all.iter().position(|listed| listed == name);
    failures.sort_by_key(|(name, _)| position(name));
    outputs.sort_by_key(|(name, _)| position(name));
    if !outputs.is_empty() {
        println!("\nsuccesses:\n");
        for (name, output) in &outputs {
            println!("---- {name} stdout ----\n{output}");
        }
    }
    if !failures.is_empty() {
        println!("\nfailures:\n");
        for (name, output) in &failures {
            println!("---- {name} stdout ----\n{output}");
        }
        println!("\nfailures:");
        for (name, _) in &failures {
            println!("    {name}");
        }
    }
    println!(
        "\ntest result: {}. {passed} passed; {} failed; 0 ignored; 0 measured; {filtered_out} \
         filtered out; finished in {:.2}s\n",
        if failures.is_empty() { "ok" } else { "FAILED" },
        failures.len(),
        start.elapsed().as_secs_f64()
    );
    if !failures.is_empty() {
        exit(FAILED);
    }
}
