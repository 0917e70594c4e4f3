//! Builds the C++ core with CMake and links its static libraries into the proc-macro crate.
//!
//! The CMake build lives in `$OUT_DIR/cmake`: a Release build of the target `kest_derive_core`
//! and the libraries it depends on, without the unit tests. CMake takes the C++ compiler from the
//! `CXX` variable of the environment on the first configure; when `CXX` changes, the build
//! directory is configured afresh.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

// Directories and files whose change means the core must be rebuilt.
const WATCHED: &[&str] = &[
    "CMakeLists.txt",
    "proc_macro",
    "syntax",
    "kest_derive/src",
    "kest_macro_utils",
];

// Static libraries in link order: each one before those it uses.
const LIBRARIES: &[&str] = &["kest_derive_core", "kest_syntax", "kest_proc_macro"];

fn main() {
    let manifest_dir =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let root = manifest_dir
        .parent()
        .expect("kest_derive lives in the repository root")
        .to_path_buf();
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let build_dir = out_dir.join("cmake");

    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=CXX");
    for watched in WATCHED {
        let path = root.join(watched);
        // A path that does not exist would make cargo rerun this script on every build.
        if path.exists() {
            println!("cargo:rerun-if-changed={}", path.display());
        }
    }

    reset_on_compiler_change(&build_dir);

    let mut configure = Command::new("cmake");
    configure
        .arg("-S")
        .arg(&root)
        .arg("-B")
        .arg(&build_dir)
        .arg("-DCMAKE_BUILD_TYPE=Release")
        .arg("-DKEST_TESTS=OFF")
        .arg("-DKEST_BENCHMARKS=OFF");
    if !build_dir.join("CMakeCache.txt").exists() && have_ninja() {
        configure.arg("-G").arg("Ninja");
    }
    run(&mut configure, "configure the C++ core");

    let mut build = Command::new("cmake");
    build
        .arg("--build")
        .arg(&build_dir)
        .arg("--target")
        .arg(LIBRARIES[0]);
    if let Ok(jobs) = env::var("NUM_JOBS") {
        build.arg("--parallel").arg(jobs);
    }
    run(&mut build, "build the C++ core");

    println!("cargo:rustc-link-search=native={}", build_dir.display());
    for library in LIBRARIES {
        println!("cargo:rustc-link-lib=static={library}");
    }
    println!("cargo:rustc-link-lib=dylib=stdc++");
}

// Removes the CMake build directory when `CXX` differs from the value it was configured with,
// since CMake keeps the compiler of its first configure.
fn reset_on_compiler_change(build_dir: &Path) {
    let stamp = build_dir.join("kest-cxx");
    let current = env::var("CXX").unwrap_or_default();
    if build_dir.exists() {
        match fs::read_to_string(&stamp) {
            Ok(previous) if previous == current => return,
            _ => {
                fs::remove_dir_all(build_dir).expect("remove the stale CMake build directory");
            }
        }
    }
    fs::create_dir_all(build_dir).expect("create the CMake build directory");
    fs::write(&stamp, current).expect("record the C++ compiler");
}

fn have_ninja() -> bool {
    Command::new("ninja")
        .arg("--version")
        .output()
        .map(|o| o.status.success())
        .unwrap_or(false)
}

fn run(command: &mut Command, what: &str) {
    // Lines on the script's stdout are read by cargo as directives: CMake talks on stderr.
    let status = command
        .stdout(std::io::stderr())
        .status()
        .unwrap_or_else(|e| {
            panic!("cannot {what}: running {command:?} failed: {e} (is CMake installed?)")
        });
    if !status.success() {
        panic!("cannot {what}: {command:?} exited with {status}");
    }
}
