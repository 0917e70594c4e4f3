//! Compiles the C++ core with the C++ compiler and links it into the proc-macro crate as one
//! static library, `$OUT_DIR/libkest_core.a`.
//!
//! Every `.cpp` file of `SOURCE_DIRS` belongs to the core, so a new file is picked up without
//! being listed here. A clean build of this crate is paid by every user, so the sources are not
//! compiled one by one: each standard header and each template the files share would be compiled
//! again for every file, and optimised again in every unit. They are split into runs of about
//! equal size (`unity_units`: one on one or two jobs, up to seven on more), and each run is one
//! translation unit (a file in `$OUT_DIR` that includes its sources). The units of `OWN_UNITS`
//! have sources and flags of their own, and start first.
//!
//! The compiler is `CXX` (default `c++`, a GCC-compatible driver); `CXXFLAGS` come before the
//! flags of the build, which choose the optimisation level and language standard. A unit is
//! compiled again only when its command line or a file it read (the compiler's dependency list)
//! changed, so a source tree in another place, or another compiler, starts afresh. Compile times
//! are written to `$OUT_DIR/unit-times.txt`.

use std::env;
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::Mutex;
use std::time::{Instant, SystemTime};

// Directories of the core's sources, lowest layer first.
const SOURCE_DIRS: &[&str] = &[
    "proc_macro",
    "syntax",
    "kest_macro_utils/src",
    "kest_derive/src",
];

// How many translation units the sources outside OWN_UNITS are split into, for `jobs` parallel
// jobs. Each unit compiles and optimises again the headers and templates that the files share
// (1.5 to 2 s at -O2), so one unit is cheapest in all, and best on one or two jobs. With more,
// the units run side by side with the TOML reader's unit, up to seven: then each takes about as
// long as that one (about 3.5 s), and more units would only add work.
fn unity_units(jobs: usize) -> usize {
    match jobs {
        0..=2 => 1,
        _ => (jobs - 1).min(7),
    }
}

// Flags of every unit. The macros' code runs for every expansion and is optimised.
const COMMON_FLAGS: &[&str] = &[
    "-std=c++20",
    "-O2",
    "-fPIC",
    "-DNDEBUG",
    // Every file that includes the TOML reader's header must see the same settings.
    "-DTOML_HEADER_ONLY=0",
    "-DTOML_ENABLE_UNRELEASED_FEATURES=1",
];

// Units of sources of their own, with flags that come after the common ones: the unit's name,
// its sources, its flags. The TOML reader is the heaviest part of the core and reads one manifest
// per compiler process: its implementation, with the one file that reads its parsed tree (the
// only other includer of its header), is compiled unoptimised and as C++17, whose standard
// headers parse faster (the reader's interface is the same in both standards but for `char8_t`
// overloads, which the core does not use).
const OWN_UNITS: &[(&str, &[&str], &[&str])] = &[(
    "toml",
    &[
        "kest_macro_utils/src/toml.cpp",
        "kest_macro_utils/src/toml_document.cpp",
    ],
    &["-O0", "-std=c++17"],
)];

// The library's name, as linked.
const LIBRARY: &str = "kest_core";

struct Unit {
    name: String,
    // One of OWN_UNITS, which start first; else a run of the other sources.
    own: bool,
    sources: Vec<PathBuf>,
    flags: Vec<String>,
    // Bytes of source: of the unity units, the largest starts first.
    size: u64,
}

fn main() {
    let manifest_dir =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest_dir
        .parent()
        .expect("kest_derive lives in the repository root")
        .to_path_buf();
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    println!("cargo:rerun-if-env-changed=AR");
    for dir in SOURCE_DIRS {
        println!("cargo:rerun-if-changed={}", root.join(dir).display());
    }

    let (compiler, user_flags) = compiler();
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|jobs| jobs.parse::<usize>().ok())
        .unwrap_or(1)
        .max(1);
    let units = units(&root, &user_flags, unity_units(jobs));
    let objects = compile(&compiler, &root, &out_dir, units, jobs);
    archive(&out_dir, &objects);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    println!("cargo:rustc-link-lib=dylib=stdc++");
}

// The compiler program and the flags given with it in `CXX` and in `CXXFLAGS`.
fn compiler() -> (String, Vec<String>) {
    let cxx = env::var("CXX").unwrap_or_default();
    let mut words = cxx.split_whitespace().map(String::from);
    let program = words.next().unwrap_or_else(|| "c++".to_string());
    let mut flags: Vec<String> = words.collect();
    flags.extend(
        env::var("CXXFLAGS")
            .unwrap_or_default()
            .split_whitespace()
            .map(String::from),
    );
    (program, flags)
}

// The units of the core: those of OWN_UNITS, and the other sources in `count` runs of about
// equal size.
fn units(root: &Path, user_flags: &[String], count: usize) -> Vec<Unit> {
    let with_flags = |own: &[&str]| -> Vec<String> {
        let mut flags = user_flags.to_vec();
        flags.extend(COMMON_FLAGS.iter().map(|f| f.to_string()));
        flags.extend(own.iter().map(|f| f.to_string()));
        flags
    };
    let mut own: Vec<Unit> = OWN_UNITS
        .iter()
        .map(|(name, _, flags)| Unit {
            name: name.to_string(),
            own: true,
            sources: Vec::new(),
            flags: with_flags(flags),
            size: 0,
        })
        .collect();
    let mut unity = Vec::new();
    for dir in SOURCE_DIRS {
        let mut sources: Vec<PathBuf> = fs::read_dir(root.join(dir))
            .unwrap_or_else(|e| panic!("cannot list {}: {e}", root.join(dir).display()))
            .map(|entry| entry.expect("read a source directory").path())
            .filter(|path| path.extension().is_some_and(|ext| ext == "cpp"))
            .collect();
        sources.sort();
        for source in sources {
            let size = fs::metadata(&source).map(|m| m.len()).unwrap_or(0);
            let relative = source.strip_prefix(root).expect("a source under the root");
            match OWN_UNITS
                .iter()
                .position(|(_, paths, _)| paths.iter().any(|path| relative == Path::new(path)))
            {
                Some(index) => {
                    own[index].sources.push(source);
                    own[index].size += size;
                }
                None => unity.push((source, size)),
            }
        }
    }
    let mut units: Vec<Unit> = own
        .into_iter()
        .filter(|unit| !unit.sources.is_empty())
        .collect();
    // Each source, largest first, goes to the run with the fewest bytes so far; each run keeps
    // the directory order.
    let mut order: Vec<usize> = (0..unity.len()).collect();
    order.sort_by_key(|&i| std::cmp::Reverse(unity[i].1));
    let mut runs: Vec<(u64, Vec<usize>)> = vec![(0, Vec::new()); count.min(unity.len())];
    for i in order {
        let run = runs.iter_mut().min_by_key(|(bytes, _)| *bytes).unwrap();
        run.0 += unity[i].1;
        run.1.push(i);
    }
    for (index, (bytes, mut members)) in runs.into_iter().enumerate() {
        members.sort();
        units.push(Unit {
            name: format!("unity{index}"),
            own: false,
            sources: members.into_iter().map(|i| unity[i].0.clone()).collect(),
            flags: with_flags(&[]),
            size: bytes,
        });
    }
    units
}

// Compiles the units that are out of date on `jobs` threads, slowest first; returns every
// unit's object file.
fn compile(
    compiler: &str,
    root: &Path,
    out_dir: &Path,
    mut units: Vec<Unit>,
    jobs: usize,
) -> Vec<PathBuf> {
    // The units of OWN_UNITS are there for being heavy: they start first.
    units.sort_by(|a, b| (b.own, b.size).cmp(&(a.own, a.size)));
    let objects: Vec<PathBuf> = units
        .iter()
        .map(|unit| out_dir.join(format!("{}.o", unit.name)))
        .collect();
    let threads = jobs.min(units.len());
    let queue = Mutex::new(units.into_iter().rev().collect::<Vec<_>>());
    let times = Mutex::new(Vec::new());
    let failures = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..threads {
            scope.spawn(|| loop {
                let Some(unit) = queue.lock().unwrap().pop() else {
                    break;
                };
                match compile_unit(compiler, root, out_dir, &unit) {
                    Ok(Some(seconds)) => times.lock().unwrap().push((seconds, unit)),
                    Ok(None) => {}
                    Err(message) => failures.lock().unwrap().push(message),
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        panic!(
            "cannot compile the C++ core:\n{}\nIt needs a C++20 compiler (CXX, default c++) and \
             the headers of toml++ (Debian: libtomlplusplus-dev).",
            failures.join("\n")
        );
    }
    let mut times = times.into_inner().unwrap();
    if !times.is_empty() {
        times.sort_by(|a, b| b.0.total_cmp(&a.0));
        let mut log = String::new();
        for (seconds, unit) in &times {
            let sources: Vec<String> = unit
                .sources
                .iter()
                .map(|s| s.strip_prefix(root).unwrap_or(s).display().to_string())
                .collect();
            log.push_str(&format!(
                "{seconds:.2}\t{}\t{}\n",
                unit.name,
                sources.join(" ")
            ));
        }
        fs::write(out_dir.join("unit-times.txt"), log).expect("write the compile times");
    }
    objects
}

// Compiles one unit unless its object is up to date; returns the seconds it took, or None when
// it was up to date, or the compiler's complaint.
fn compile_unit(
    compiler: &str,
    root: &Path,
    out_dir: &Path,
    unit: &Unit,
) -> Result<Option<f64>, String> {
    let source = if unit.own && unit.sources.len() == 1 {
        unit.sources[0].clone()
    } else {
        let path = out_dir.join(format!("{}.cpp", unit.name));
        let mut text =
            String::from("// One translation unit of the C++ core, written by build.rs.\n");
        for source in &unit.sources {
            // Relative to the root, which the command line names (-I).
            let relative = source.strip_prefix(root).expect("a source under the root");
            text.push_str(&format!("#include \"{}\"\n", relative.display()));
        }
        write_if_changed(&path, text.as_bytes());
        path
    };
    let object = out_dir.join(format!("{}.o", unit.name));
    let depfile = out_dir.join(format!("{}.d", unit.name));
    let stamp = out_dir.join(format!("{}.command", unit.name));

    let mut args: Vec<String> = unit.flags.clone();
    args.push(format!("-I{}", root.display()));
    args.extend([
        "-MD".to_string(),
        "-MF".to_string(),
        depfile.display().to_string(),
    ]);
    args.extend([
        "-c".to_string(),
        source.display().to_string(),
        "-o".to_string(),
    ]);
    args.push(object.display().to_string());
    let command_line = format!("{compiler}\n{}\n", args.join("\n"));

    if up_to_date(&object, &depfile, &stamp, &command_line) {
        return Ok(None);
    }
    // A failed or interrupted compile leaves no stamp, so it is compiled again next time.
    let _ = fs::remove_file(&stamp);
    let started = Instant::now();
    let output = Command::new(compiler).args(&args).output().map_err(|e| {
        format!("running the C++ compiler `{compiler}` failed: {e} (set CXX to choose another)")
    })?;
    let seconds = started.elapsed().as_secs_f64();
    // Lines on the script's stdout are read by cargo as directives: the compiler talks on stderr.
    std::io::stderr().write_all(&output.stderr).ok();
    std::io::stderr().write_all(&output.stdout).ok();
    if !output.status.success() {
        return Err(format!(
            "`{compiler} {}` exited with {}",
            args.join(" "),
            output.status
        ));
    }
    fs::write(&stamp, command_line).expect("record the compile command");
    Ok(Some(seconds))
}

// Whether `object` was made by `command_line` and is newer than every file it was made from.
fn up_to_date(object: &Path, depfile: &Path, stamp: &Path, command_line: &str) -> bool {
    let Ok(built) = fs::metadata(object).and_then(|m| m.modified()) else {
        return false;
    };
    if fs::read_to_string(stamp).ok().as_deref() != Some(command_line) {
        return false;
    }
    let Ok(deps) = fs::read_to_string(depfile) else {
        return false;
    };
    dependencies(&deps)
        .iter()
        .all(|dep| modified(Path::new(dep)).is_some_and(|time| time <= built))
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

// The files listed in a make-style dependency file: `object: source header...`, lines continued
// by a backslash, spaces in names escaped with a backslash.
fn dependencies(text: &str) -> Vec<String> {
    let text = text.replace("\\\n", " ");
    let Some((_, list)) = text.split_once(": ") else {
        return Vec::new();
    };
    let mut deps = Vec::new();
    let mut current = String::new();
    let mut chars = list.chars().peekable();
    while let Some(c) = chars.next() {
        match c {
            '\\' if chars.peek() == Some(&' ') => {
                current.push(' ');
                chars.next();
            }
            c if c.is_whitespace() => {
                if !current.is_empty() {
                    deps.push(std::mem::take(&mut current));
                }
            }
            c => current.push(c),
        }
    }
    if !current.is_empty() {
        deps.push(current);
    }
    deps
}

fn write_if_changed(path: &Path, contents: &[u8]) {
    if fs::read(path).ok().as_deref() != Some(contents) {
        fs::write(path, contents)
            .unwrap_or_else(|e| panic!("cannot write {}: {e}", path.display()));
    }
}

// Puts the objects into the static library, afresh when any of them is newer than it.
fn archive(out_dir: &Path, objects: &[PathBuf]) {
    let library = out_dir.join(format!("lib{LIBRARY}.a"));
    let list = out_dir.join(format!("lib{LIBRARY}.members"));
    let members: String = objects
        .iter()
        .map(|o| format!("{}\n", o.display()))
        .collect();
    if let Some(built) = modified(&library) {
        let same_members = fs::read_to_string(&list).ok().as_deref() == Some(members.as_str());
        if same_members
            && objects
                .iter()
                .all(|o| modified(o).is_some_and(|time| time <= built))
        {
            return;
        }
    }
    let _ = fs::remove_file(&library);
    let ar = env::var("AR").unwrap_or_else(|_| "ar".to_string());
    let status = Command::new(&ar)
        .arg("crs")
        .arg(&library)
        .args(objects)
        .status()
        .unwrap_or_else(|e| {
            panic!("cannot run the archiver `{ar}`: {e} (set AR to choose another)")
        });
    if !status.success() {
        panic!(
            "cannot make {}: `{ar}` exited with {status}",
            library.display()
        );
    }
    fs::write(&list, members).expect("record the library's members");
}
