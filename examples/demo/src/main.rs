//! A small program built with every kest macro: it prints what the generated code does.

use kest::app::AppLabel;
use kest_derive::{kest_main, AppLabel, Deref, DerefMut, EnumVariantMeta};

/// A newtype: `Deref` and `DerefMut` forward to its only field.
#[derive(Deref, DerefMut)]
struct Meters(f64);

/// Several fields: `#[deref]` chooses the one to forward to.
#[derive(Deref, DerefMut)]
struct Labelled<'a, T: Clone> {
    label: &'a str,
    #[deref]
    items: Vec<T>,
}

/// Variant positions and names, whatever the variants hold.
#[derive(EnumVariantMeta)]
enum Shape {
    Circle { radius: f64 },
    Square(f64),
    Point,
}

/// Labels: `AppLabel` implements the label trait of `kest_app`, which this crate reaches through
/// the umbrella crate `kest` (its manifest lists only `kest`), so the trait is
/// `::kest::app::AppLabel`. `dyn_clone` needs the traits derived beside it.
#[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
enum Schedule {
    Startup,
    Update { frame: u32 },
}

#[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
struct Named<T>(T)
where
    T: Copy;

/// On Android, `kest_main` adds the entry function `android_main`, which calls this `main`;
/// elsewhere the program starts here as usual.
#[kest_main]
fn main() {
    let mut distance = Meters(2.5);
    *distance += 1.0;
    println!("Meters derefs to f64: {} (sqrt via the f64 method: {:.3})", *distance, distance.sqrt());

    let mut list = Labelled { label: "primes", items: vec![2, 3, 5] };
    list.push(7);
    println!("Labelled '{}' derefs to its Vec: len {} items {:?}", list.label, list.len(), *list);

    for shape in [Shape::Circle { radius: 1.0 }, Shape::Square(2.0), Shape::Point] {
        let area = match shape {
            Shape::Circle { radius } => std::f64::consts::PI * radius * radius,
            Shape::Square(side) => side * side,
            Shape::Point => 0.0,
        };
        println!(
            "Shape variant {} is {} (area {:.2})",
            shape.enum_variant_index(),
            shape.enum_variant_name(),
            area
        );
    }

    let labels: Vec<Box<dyn AppLabel>> = vec![
        Box::new(Schedule::Startup),
        Box::new(Schedule::Update { frame: 3 }),
        Box::new(Named('x')),
    ];
    for label in &labels {
        let copy = label.dyn_clone();
        println!("Label {label:?} cloned through dyn_clone as a new box: {copy:?}");
    }
}
